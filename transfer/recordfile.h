#pragma once

#include "base/result.h"
#include "transfer/sessionentry.h"
#include "transfer/walltime.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The session record's file. Entries handed over with write() are encoded as
// JSON lines and written by a thread of its own, so neither the encoding nor
// the system's work of storing them holds up the receive path; the owner only
// stamps entries. The thread touches nothing but the file, the queue and the
// entries handed to it.
//
// The queue is bounded: a writer that has fallen more than maxQueued bytes
// behind makes write() wait until it has caught up, so nothing is dropped
// and memory stays bounded.
//
// A write that fails, or a file found removed (with its folder, say) after a
// write, is kept as the file's failure; the queue is let go and later
// entries are dropped.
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

    // Hands entries over for encoding and writing, in order. Waits only while
    // more than maxQueued bytes are still to be written.
    void write(std::vector<SessionEntry> entries);
    // Waits until every entry handed over has been written or dropped.
    void sync();
    // The failure, or empty text while all is well.
    QString failure() const;
    // Whether the file is still in a folder.
    bool stillThere() const;
    // Writes what is left, stops the thread and closes the file.
    void close();

    // The bytes still to be written, counted as written() counts them.
    qsizetype queuedBytes() const;
    // What an entry counts for in the queue: its bytes and a share for the
    // rest of its line.
    static qsizetype weight(const SessionEntry &entry) { return entry.bytes.size() + 128; }

    static constexpr qsizetype maxQueued = 32 * 1024 * 1024;

private:
    void run();
    struct Batch
    {
        std::vector<SessionEntry> entries;
        qsizetype weight = 0;
    };
    void store(const Batch &batch);

    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // lines to write, or the end
    std::condition_variable m_written;  // the queue has shrunk
    std::deque<Batch> m_queue;
    qsizetype m_queued = 0;
    bool m_busy = false;                // the thread is writing a batch it took
    WallTimeText m_wall;                // the thread's
    QByteArray m_lines;                 // the thread's: lines encoded and not yet written
    bool m_ending = false;
    QString m_failure;
    std::atomic<bool> m_failed{false};
};
