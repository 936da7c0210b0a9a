#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

// The far end of a pty as a program that reads all the time, at full speed,
// in a thread of its own (a small C reader): everything that arrives at the
// master side is kept. It can stop reading for a while, so the pty's buffer
// fills and the program's writes must wait, and it can stop for good once a
// number of bytes has arrived (the test then closes the master: the device
// vanishes in the middle of a transfer).
class PtyReader
{
public:
    explicit PtyReader(int masterFd);
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;

    // Stops reading for ms milliseconds from now.
    void pauseFor(int ms);
    // Stops reading for good once count bytes have arrived; finished() then
    // turns true and the master may be closed.
    void stopAfter(qsizetype count);
    bool finished() const { return m_finished; }

    QByteArray received() const;
    qsizetype size() const;

    // Serves Qt events until count bytes have arrived or timeoutMs passed.
    bool waitFor(qsizetype count, int timeoutMs);

private:
    void run();

    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<qint64> m_pausedUntilMs{0};
    std::atomic<qsizetype> m_stopAfter{-1};
    mutable std::mutex m_lock;
    QByteArray m_received;
    std::thread m_thread;
};
