#pragma once

#include "base/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>

// A settings store of a test's own: "Velmora II.ini" in a temporary folder,
// never the user's, gone with the object.
class TemporaryStore
{
public:
    TemporaryStore() : m_store(m_dir.filePath(QStringLiteral("Velmora II.ini"))) {}

    SettingsStore &store() { return m_store; }
    operator SettingsStore &() { return m_store; }
    QString path() const { return m_store.fileName(); }
    QString folder() const { return m_dir.path(); }

    // Writes the file by hand, as a person with an editor would.
    bool writeFile(const QByteArray &text) const
    {
        QFile f(path());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

private:
    QTemporaryDir m_dir;
    SettingsStore m_store;
};
