#pragma once

#include <QSettings>
#include <memory>

// The per-user settings store: "Velmora II.ini" in the user's configuration
// folder ($XDG_CONFIG_HOME, by default ~/.config).
std::unique_ptr<QSettings> openSettingsStore();
