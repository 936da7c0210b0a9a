#pragma once


#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSettings>
#include <QString>
#include <memory>

class QTemporaryDir;

// The settings store: one file in the INI form, "Velmora II.ini" in the
// user's configuration folder for the program. It is opened once, where the
// program is put together, and handed to every part that keeps settings;
// keys are "Section/Key" ("Ports/Com2", "Properties/Settings").
//
// A file that cannot be read as it stands (a quote that is not closed, an
// entry that runs into the next line, a section name without its "]", a line
// that is no entry) is never read as something else, nor as empty: before
// the store is used, a copy of the file is kept beside it and the file is
// repaired. An entry on a damaged line keeps its key and holds the text that
// stood there, so that it is refused where it is used rather than replaced
// by a default; a damaged line that names no entry is left out.
class SettingsStore
{
public:
    // "Velmora II.ini" in the user's configuration folder ($XDG_CONFIG_HOME,
    // by default ~/.config).
    static QString userFilePath();

    // Opens the store on the file at path: checks it, repairs it when it is
    // damaged and reads it. A file that does not exist yet is an empty store;
    // the first write makes it.
    explicit SettingsStore(const QString &path);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString fileName() const { return m_path; }

    // The entry at key as text, empty when absent. A value written by hand
    // with unquoted commas (Settings=9600,n,8,1) reads back whole.
    QString text(const QString &key) const;
    bool contains(const QString &key) const;

    // Changes kept until write().
    void setText(const QString &key, const QString &value);
    void remove(const QString &key);
    // Writes the changes to the file; false when it could not be written.
    [[nodiscard]] bool write();

    // Reads the file again when it has changed on disk since the store last
    // read or wrote it (edited by hand, made, removed, its permissions
    // changed), checking and repairing it as at the opening.
    void reloadIfChanged();

    // What was wrong with the file when it was last read, for one message
    // naming the file, the damage and the copy kept; empty when nothing was
    // found since the last call. The message is given once.
    QString takeReport();

    // Why the file cannot be read at all (for example its permissions);
    // empty when it can. Nothing stored there is known then, and the file is
    // left as it is.
    QString unreadable() const { return m_unreadable; }

private:
    // What the file on disk looked like when last read or written.
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 device = 0;
        qint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);

    void read();
    QString prepareFile();

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    // The repaired copy read when the file itself could not be repaired.
    std::unique_ptr<QTemporaryDir> m_repairedCopy;
    QString m_report;
    QString m_unreadable;
    Stamp m_stamp;
};

// The entry at key of a settings object as text, empty when absent; the
// INI reader's split of an unquoted value at its commas is undone.
QString storeText(const QSettings &store, const QString &key);

// One line of a settings text that cannot be read as it stands.
struct StoreDamage {
    int line = 0;        // counted from 1
    QString key;         // "Ports/Com2"; empty when the line names no entry
    QString what;        // "a quote (\") that is not closed"
};

// The check of a settings text in the store's INI form, and the text
// repaired as the store repairs the file. A repaired text passes the check.
struct StoreCheck {
    QList<StoreDamage> damage;
    QByteArray repaired;
    bool ok() const { return damage.isEmpty(); }
};
StoreCheck checkStoreText(QByteArrayView text);
