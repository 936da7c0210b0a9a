#include "app/systemclock.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>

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
    // A timer may fire a little early on some systems; loop until the deadline
    // has really passed.
    for (qint64 left = deadlineMs - nowMs(); left > 0; left = deadlineMs - nowMs()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(qMin<qint64>(left, 24 * 3600 * 1000)));
        loop.exec();
    }
}

void waitSeconds(Clock &clock, double seconds)
{
    if (!(seconds > 0))
        return;
    clock.waitUntil(clock.nowMs() + qint64(std::llround(seconds * 1000.0)));
}
