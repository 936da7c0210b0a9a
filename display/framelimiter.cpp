#include "display/framelimiter.h"

#include "base/clock.h"

#include <algorithm>

#include <chrono>

FrameLimiter::FrameLimiter(Arm arm, std::function<void()> show, qint64 frameLengthNs)
    : m_arm(std::move(arm)), m_show(std::move(show)), m_frameNs(frameLengthNs)
{
}

void FrameLimiter::setTiming(const Clock *clock, Arm arm)
{
    m_clock = clock;
    if (arm)
        m_arm = std::move(arm);
    // Times read on the former clock say nothing on this one.
    m_shownOnce = false;
    if (m_pending)
        m_arm(nowNs());
}

qint64 FrameLimiter::nowNs() const
{
    if (m_clock)
        return m_clock->nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameLimiter::request()
{
    if (m_pending)
        return;
    m_pending = true;
    const qint64 now = nowNs();
    const qint64 frameEnd = m_shownOnce ? m_lastShownNs + m_frameNs : now;
    m_arm(std::max(now, frameEnd));
}

void FrameLimiter::wake()
{
    if (!m_pending)
        return;
    const qint64 now = nowNs();
    // A timer may run early on a clock of its own: wait for the frame's end.
    if (m_shownOnce && now < m_lastShownNs + m_frameNs) {
        m_arm(m_lastShownNs + m_frameNs);
        return;
    }
    shownNow();
    ++m_shows;
    m_show();
}

void FrameLimiter::shownNow()
{
    m_pending = false;
    m_shownOnce = true;
    m_lastShownNs = nowNs();
}
