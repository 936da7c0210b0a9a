/*
 * Runs a callback no earlier than a deadline on the given clock. start stores the deadline and
 * callback, then arms a single-shot precise Qt timer. Each timeout that comes before the deadline
 * rearms for the rest. cancel stops the timer and drops the callback.
 */
#include "commands/clocktimer.h"

#include "base/clock.h"

ClockTimer::ClockTimer(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_clock.nowNs() < m_deadlineNs) {
            arm();
            return;
        }
        // The call may start the timer again.
        std::function<void()> fire;
        fire.swap(m_fire);
        if (fire)
            fire();
    });
}

void ClockTimer::start(qint64 deadlineNs, std::function<void()> fire)
{
    m_deadlineNs = deadlineNs;
    m_fire = std::move(fire);
    arm();
}

void ClockTimer::cancel()
{
    m_timer.stop();
    m_fire = nullptr;
}

void ClockTimer::arm()
{
    // A wait longer than a day is capped at 86,400,000 ms, then rearmed at each early timeout
    // until the deadline is reached.
    const qint64 leftNs = m_deadlineNs - m_clock.nowNs();
    // Whole milliseconds, rounded up: never early by the timer's count.
    m_timer.start(leftNs <= 0 ? 0 : int(std::min<qint64>((leftNs + 999999) / 1000000, 24 * 3600 * 1000)));
}
