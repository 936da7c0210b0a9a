#pragma once

#include "base/result.h"

class SettingsStore;
struct TerminalOptions;
enum class TimestampFormat;

// The program's own options in the settings store, section "Options", each
// under its own key and apart from the four port properties. Each is written
// when the user changes it and read at start-up on its own, so a port
// property the store holds and the port refuses does not keep it from being
// read. Keys, each "True" or "False": "LevelPanes", "Reconnect",
// "AnsiColours", "Utf8"; "Timestamps" is "Off", "TimeOfDay", "SinceConnect" or
// "SincePreviousLine"; "HexFrames" is "Off", "1.5", "3.5" or "10".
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
    Result storeAnsiColours(bool on);
    Result storeUtf8(bool on);
    Result storeTimestamps(TimestampFormat format);
    // choice as TerminalOptions::hexFrames.
    Result storeHexFrames(int choice);

private:
    Result storeOption(const QString &key, bool on, const QString &caption);
    Result storeText(const QString &key, const QString &text, const QString &caption);

    SettingsStore &m_store;
};
