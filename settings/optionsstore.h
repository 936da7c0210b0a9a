#pragma once

#include "base/result.h"

class SettingsStore;
struct TerminalOptions;

// The program's own options in the settings store, section "Options", each
// under its own key and apart from the four port properties. Each is written
// when the user changes it and read at start-up on its own, so a port
// property the store holds and the port refuses does not keep it from being
// read. Keys, each "True" or "False": "LevelPanes", "Reconnect".
class OptionsStore
{
public:
    explicit OptionsStore(SettingsStore &store);

    // Reads every option the store holds into options; an absent or
    // unreadable entry leaves the option as it is.
    void restore(TerminalOptions &options) const;

    // Write one option each; fail when the store cannot be written.
    Result storeLevelPanes(bool on);
    Result storeReconnect(bool on);

private:
    Result storeOption(const QString &key, bool on, const QString &caption);

    SettingsStore &m_store;
};
