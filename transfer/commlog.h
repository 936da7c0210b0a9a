#pragma once

#include "base/result.h"
#include "transfer/logbacklog.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

class LogStateDisplay;
class Prompts;

// The communications log: a file of the user's choice that received blocks
// are appended to, as bytes, from Open Log to Close Log.
//
// A write that fails (a full disk) asks Retry or Cancel, one question at a
// time. While it is open, arriving blocks wait behind the failed one in the
// order they came (in memory up to a limit, then spilled to a temporary
// file); Retry writes them all in that order, Cancel closes the log and says
// how many bytes were not written. Every message names the log file and says
// what became of the log.
class CommLog
{
public:
    explicit CommLog(Prompts &prompts);
    ~CommLog();

    void setStateDisplay(LogStateDisplay *display) { m_display = display; }

    // Asks for the file (again after Cancel on "Replace existing file"),
    // deletes it on Yes, keeps and appends to it on No. A failure is reported
    // and leaves no log open. Opening never waits: a named pipe that no
    // program reads from, a folder or a socket is refused with a message.
    void openLog();

    // Writes what waits and closes the log; says so when bytes could not be
    // written. Quietly: without any message (the program is ending).
    void closeLog();
    void closeLogQuietly();

    bool isLogOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_path; }

    // Changes with every log opened, so a writer can tell whether the log it
    // started on is still the one open.
    quint64 session() const { return m_session; }

    // Appends a received block to the log, behind any that wait; does nothing
    // when no log is open.
    void append(QByteArrayView block);

    // Received bytes waiting for the log to take them, and how many of them
    // are held in memory (the rest are spilled to a temporary file).
    qint64 waitingBytes() const { return m_waiting.size(); }
    qint64 waitingInMemory() const { return m_waiting.inMemory(); }
    // Memory the waiting bytes may take before they are spilled.
    void setWaitingMemoryLimit(qint64 bytes);

    // Appends the bytes after the log's last byte. Fails when no log is open.
    // *written gets the bytes that reached the file, also on failure.
    Result write(QByteArrayView bytes, qint64 *written = nullptr);

private:
    void writeWaiting();
    void close(bool tell);
    void report(const QString &error);

    Prompts &m_prompts;
    LogStateDisplay *m_display = nullptr;
    QFile m_file;
    QString m_path;      // the log's name as chosen; m_file is opened by its descriptor
    quint64 m_session = 0;
    qint64 m_size = 0;   // the log's length after the last write
    LogBacklog m_waiting;
    bool m_asking = false;
};
