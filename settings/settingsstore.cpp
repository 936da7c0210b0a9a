/*
 * Opens an INI-format per-user store named after the application title.
 */
#include "settings/settingsstore.h"

#include "app/prompts.h"

std::unique_ptr<QSettings> openSettingsStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, applicationTitle());
}
