#pragma once

#include <QSettings>
#include <memory>

// The per-user settings store: "Velmora II.ini" in the user's configuration
// folder ($XDG_CONFIG_HOME, by default ~/.config).
std::unique_ptr<QSettings> openSettingsStore();

// The entry at key as text, empty when absent. A value written by hand with
// unquoted commas (Settings=9600,n,8,1) reads back whole.
QString storeText(const QSettings &store, const QString &key);
