#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSettings>
#include <QString>
#include <memory>

// The per-user settings store: "Velmora II.ini" in the user's configuration
// folder ($XDG_CONFIG_HOME, by default ~/.config).
//
// A file that cannot be read as it stands (a quote that is not closed, an
// entry that runs into the next line, a section name without its "]", a line
// that is no entry) is never read as something else, nor as empty: before
// the store is used, a copy of the file is kept beside it and the file is
// repaired. An entry on a damaged line keeps its key and holds the text that
// stood there, so that it is refused where it is used rather than replaced
// by a default; a damaged line that names no entry is left out.
std::unique_ptr<QSettings> openSettingsStore();

// The entry at key as text, empty when absent. A value written by hand with
// unquoted commas (Settings=9600,n,8,1) reads back whole.
QString storeText(const QSettings &store, const QString &key);

// What was wrong with the settings file when it was last opened, for one
// message naming the file, the damage and the copy kept; empty when nothing
// was found since the last call. The message is given once.
QString takeSettingsStoreReport();

// Why the settings file cannot be read at all (for example its permissions);
// empty when it can. Nothing stored there is known then, and the store is
// left as it is.
QString settingsStoreUnreadable();

// One line of a settings text that cannot be read as it stands.
struct StoreDamage {
    int line = 0;        // counted from 1
    QString key;         // "Ports/Com2"; empty when the line names no entry
    QString what;        // "a quote (\") that is not closed"
};

// The check of a settings text in the store's INI form, and the text
// repaired as openSettingsStore() repairs the file. A repaired text passes
// the check.
struct StoreCheck {
    QList<StoreDamage> damage;
    QByteArray repaired;
    bool ok() const { return damage.isEmpty(); }
};
StoreCheck checkStoreText(QByteArrayView text);
