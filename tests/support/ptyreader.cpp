/*
 * Runs a reader thread, started in the constructor, that polls the master in 10 ms steps and
 * appends what it reads to a buffer guarded by a mutex. The test thread reads that buffer and sets
 * the pause and stop limits through atomics, which the thread rechecks on each pass. The
 * destructor sets the stop flag and joins, so it waits for the thread's current pass to end.
 */
#include "ptyreader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// m_thread is declared last, so every member the thread uses is built before it starts.
PtyReader::PtyReader(int masterFd) : m_fd(masterFd), m_thread([this] { run(); })
{
}

PtyReader::~PtyReader()
{
    m_stop = true;
    m_thread.join();
}

void PtyReader::pauseFor(int ms)
{
    m_pausedUntilMs = monotonicMs() + ms;
}

void PtyReader::stopAfter(qsizetype count)
{
    m_stopAfter = count;
}

QByteArray PtyReader::received() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_received;
}

qsizetype PtyReader::size() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_received.size();
}

bool PtyReader::waitFor(qsizetype count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (size() < count && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return size() >= count;
}

void PtyReader::run()
{
    char buf[65536];
    while (!m_stop) {
        // The deadline is read once per pass, so a pause set during a read takes effect on the
        // next pass.
        const qint64 until = m_pausedUntilMs;
        const qint64 now = monotonicMs();
        if (now < until) {
            // Sleeping at most 10 ms at a time lets the loop notice the stop flag or a shortened
            // pause promptly.
            std::this_thread::sleep_for(std::chrono::milliseconds(qMin<qint64>(until - now, 10)));
            continue;
        }
        const qsizetype limit = m_stopAfter;
        // The limit is checked before polling, so once it is reached the thread ends without
        // reading more and the master may be closed.
        if (limit >= 0 && size() >= limit) {
            m_finished = true;
            return;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        size_t want = sizeof buf;
        if (limit >= 0)
            want = size_t(qMin<qsizetype>(qsizetype(want), qMax<qsizetype>(1, limit - size())));
        const ssize_t n = ::read(m_fd, buf, want);
        if (n > 0) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_received.append(buf, n);
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // After a hangup with nothing to read, poll keeps returning at once; the short sleep
            // keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}
