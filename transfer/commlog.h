#pragma once

#include "base/result.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

class LogStateDisplay;
class Prompts;

// The communications log: a file of the user's choice that received blocks
// are appended to, as bytes, from Open Log to Close Log.
class CommLog
{
public:
    explicit CommLog(Prompts &prompts);
    ~CommLog();

    void setStateDisplay(LogStateDisplay *display) { m_display = display; }

    // Asks for the file (again after Cancel on "Replace existing file"),
    // deletes it on Yes, keeps and appends to it on No. A failure is reported
    // and leaves no log open.
    void openLog();

    void closeLog();
    bool isLogOpen() const { return m_file.isOpen(); }

    // Changes with every log opened, so a writer can tell whether the log it
    // started on is still the one open.
    quint64 session() const { return m_session; }

    // Appends the bytes after the log's last byte. Fails when no log is open.
    // *written gets the bytes that reached the file, also on failure.
    Result write(QByteArrayView bytes, qint64 *written = nullptr);

private:
    void report(const QString &error);

    Prompts &m_prompts;
    LogStateDisplay *m_display = nullptr;
    QFile m_file;
    quint64 m_session = 0;
    qint64 m_size = 0;   // the log's length after the last write
};
