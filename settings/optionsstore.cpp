#include "settings/optionsstore.h"

#include "base/settingsstore.h"
#include "base/terminaloptions.h"
#include "settings/numbertext.h"

namespace {

const QString levelPanesKey = QStringLiteral("Options/LevelPanes");
const QString reconnectKey = QStringLiteral("Options/Reconnect");

} // namespace

OptionsStore::OptionsStore(SettingsStore &store) : m_store(store)
{
}

Result OptionsStore::storeOption(const QString &key, bool on, const QString &caption)
{
    m_store.setText(key, on ? QStringLiteral("True") : QStringLiteral("False"));
    if (!m_store.write())
        return Result::failure(QStringLiteral("The choice \"%1\" could not be written to %2.").arg(caption, m_store.fileName()));
    return Result::success();
}

void OptionsStore::restore(TerminalOptions &options) const
{
    if (const std::optional<bool> on = NumberText::textToBool(m_store.text(levelPanesKey)))
        options.levelPanes = *on;
    if (const std::optional<bool> on = NumberText::textToBool(m_store.text(reconnectKey)))
        options.reconnect = *on;
}

Result OptionsStore::storeLevelPanes(bool on)
{
    return storeOption(levelPanesKey, on, QStringLiteral("Level Panes"));
}

Result OptionsStore::storeReconnect(bool on)
{
    return storeOption(reconnectKey, on, QStringLiteral("Reconnect Automatically"));
}
