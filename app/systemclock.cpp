#include "app/systemclock.h"

#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace {

constexpr qint64 nsPerMs = 1000000;
constexpr qint64 nsPerS = 1000000000;

// Events are served until this much of the wait is left. Event-loop timers
// count whole milliseconds and may end up to a millisecond late; the rest is
// slept, so the wait ends on time.
constexpr qint64 sleptRestNs = 1500000;

// A processor that has slept for a millisecond or more takes some tens of
// microseconds to run the thread again, one that slept briefly far less. The
// rest is therefore slept in two steps: to this much before the deadline,
// then to the deadline itself.
constexpr qint64 secondSleepNs = 150000;

void sleepTo(qint64 deadlineNs)
{
    timespec until{};
    until.tv_sec = time_t(deadlineNs / nsPerS);
    until.tv_nsec = long(deadlineNs % nsPerS);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Sleeps until the monotonic clock reaches deadlineNs. The thread's timer
// slack, which lets the kernel end a sleep up to 50 us late to save wake-ups,
// is taken down to a nanosecond for these sleeps.
void sleepUntil(qint64 deadlineNs)
{
    const int oldSlack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sleepTo(deadlineNs - secondSleepNs);
    sleepTo(deadlineNs);
    if (oldSlack > 0)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(oldSlack), 0, 0, 0);
}

} // namespace

qint64 SystemClock::nowNs() const
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * nsPerS + now.tv_nsec;
}

void SystemClock::waitUntilNs(qint64 deadlineNs)
{
    for (;;) {
        const qint64 servedNs = deadlineNs - nowNs() - sleptRestNs;
        if (servedNs < nsPerMs)
            break;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(qMin<qint64>(servedNs / nsPerMs, 24 * 3600 * 1000)));
        // A loop that cannot run, because the program is ending, ends the wait.
        if (loop.exec() != 0)
            return;
    }
    if (deadlineNs > nowNs())
        sleepUntil(deadlineNs);
}
