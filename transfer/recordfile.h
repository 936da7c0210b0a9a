#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The session record's file. Lines handed over with write() are written by a
// thread of its own, so the system's work of storing them never holds up the
// receive path; the owner only encodes. The thread touches nothing but the
// file and the queue.
//
// A write that fails, or a file found removed (with its folder, say) after a
// write, is kept as the file's failure; later lines are dropped.
class RecordFile
{
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Opens path for adding at its end, creating it when missing, and
    // writes first at once, so that a file that takes nothing is refused here.
    Result open(const QString &path, const QByteArray &first);
    bool isOpen() const { return m_fd >= 0; }

    // Hands lines over for writing. Waits only while more than maxQueued
    // bytes are still to be written.
    void write(QByteArray lines);
    // Waits until every line handed over has been written or dropped.
    void sync();
    // The failure, or empty text while all is well.
    QString failure() const;
    // Whether the file is still in a folder.
    bool stillThere() const;
    // Writes what is left, stops the thread and closes the file.
    void close();

    static constexpr qsizetype maxQueued = 32 * 1024 * 1024;

private:
    void run();
    void store(const QByteArray &lines);

    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // lines to write, or the end
    std::condition_variable m_written;  // the queue has shrunk
    std::deque<QByteArray> m_queue;
    qsizetype m_queued = 0;
    bool m_busy = false;                // the thread is writing a batch it took
    bool m_ending = false;
    QString m_failure;
    std::atomic<bool> m_failed{false};
};
