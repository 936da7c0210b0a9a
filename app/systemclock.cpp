#include "app/systemclock.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>

SystemClock::SystemClock()
{
    m_timer.start();
}

qint64 SystemClock::nowMs() const
{
    return m_timer.elapsed();
}

void SystemClock::waitUntil(qint64 deadlineMs)
{
    waitUntilNs(deadlineMs * 1000000);
}

void SystemClock::waitFor(qint64 ms)
{
    waitUntilNs(m_timer.nsecsElapsed() + ms * 1000000);
}

void SystemClock::waitUntilNs(qint64 deadlineNs)
{
    // Serve events until less than a millisecond and a half is left; timers
    // count whole milliseconds, so they stop a little short of the deadline.
    for (qint64 leftNs = deadlineNs - m_timer.nsecsElapsed(); leftNs > 1500000;
         leftNs = deadlineNs - m_timer.nsecsElapsed()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(qMin<qint64>(leftNs / 1000000 - 1, 24 * 3600 * 1000)));
        // A loop that cannot run, because the program is ending, ends the wait.
        if (loop.exec() != 0)
            return;
    }
    // The rest, under a millisecond and a half, is slept without serving
    // events, so the wait ends on time rather than up to a millisecond late.
    const qint64 restNs = deadlineNs - m_timer.nsecsElapsed();
    if (restNs > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(restNs));
}
