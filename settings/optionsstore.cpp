#include "settings/optionsstore.h"

#include "base/settingsstore.h"
#include "base/terminaloptions.h"
#include "settings/numbertext.h"

namespace {

const QString levelPanesKey = QStringLiteral("Options/LevelPanes");

} // namespace

void OptionsStore::restore(TerminalOptions &options)
{
    const auto store = openSettingsStore();
    if (const std::optional<bool> on = NumberText::textToBool(storeText(*store, levelPanesKey)))
        options.levelPanes = *on;
}

Result OptionsStore::storeLevelPanes(bool on)
{
    const auto store = openSettingsStore();
    store->setValue(levelPanesKey, on ? QStringLiteral("True") : QStringLiteral("False"));
    store->sync();
    if (store->status() != QSettings::NoError)
        return Result::failure(QStringLiteral("The choice \"Level Panes\" could not be written to %1.").arg(store->fileName()));
    return Result::success();
}
