#pragma once

#include "base/clock.h"

#include <QList>
#include <functional>
#include <map>

// A clock for tests: time moves only when a wait runs or the test advances it.
// Actions scheduled for a moment run inside the wait that passes that moment,
// the way a click arrives during a real pause. Tests speak milliseconds; the
// clock keeps nanoseconds, so waits of a fraction of a millisecond add up
// exactly.
class FakeClock : public Clock
{
public:
    qint64 nowNs() const override { return m_nowNs; }
    void waitUntilNs(qint64 deadlineNs) override;

    // Moves time forward, running scheduled actions on the way.
    void advance(qint64 ms) { runUntil(m_nowNs + ms * nsPerMs); }
    void advanceNs(qint64 ns) { runUntil(m_nowNs + ns); }
    void setNow(qint64 ms) { setNowNs(ms * nsPerMs); }

    // Runs fn inside whichever wait (or advance) first passes atMs.
    void at(qint64 atMs, std::function<void()> fn) { m_actions.emplace(atMs * nsPerMs, std::move(fn)); }

    // Every wait, as (start, deadline) in milliseconds (rounded down), in order.
    QList<QPair<qint64, qint64>> waits;

    // A reference to the current time in milliseconds, for FakePort::clockMs.
    const qint64 *nowRef() const { return &m_nowMs; }

private:
    static constexpr qint64 nsPerMs = 1000000;
    void runUntil(qint64 deadlineNs);
    void setNowNs(qint64 ns)
    {
        m_nowNs = ns;
        m_nowMs = ns / nsPerMs;
    }
    qint64 m_nowNs = 1000000 * nsPerMs;
    qint64 m_nowMs = 1000000;
    std::multimap<qint64, std::function<void()>> m_actions;
};
