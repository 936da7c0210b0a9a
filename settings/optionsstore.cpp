#include "settings/optionsstore.h"

#include "base/settingsstore.h"
#include "base/terminaloptions.h"
#include "settings/numbertext.h"

namespace {

const QString levelPanesKey = QStringLiteral("Options/LevelPanes");
const QString reconnectKey = QStringLiteral("Options/Reconnect");

Result storeOption(const QString &key, bool on, const QString &caption)
{
    const auto store = openSettingsStore();
    store->setValue(key, on ? QStringLiteral("True") : QStringLiteral("False"));
    store->sync();
    if (store->status() != QSettings::NoError)
        return Result::failure(QStringLiteral("The choice \"%1\" could not be written to %2.").arg(caption, store->fileName()));
    return Result::success();
}

} // namespace

void OptionsStore::restore(TerminalOptions &options)
{
    const auto store = openSettingsStore();
    if (const std::optional<bool> on = NumberText::textToBool(storeText(*store, levelPanesKey)))
        options.levelPanes = *on;
    if (const std::optional<bool> on = NumberText::textToBool(storeText(*store, reconnectKey)))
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
