#pragma once

#include "base/clock.h"

#include <QList>
#include <functional>
#include <map>

// A clock for tests: time moves only when a wait runs or the test advances it.
// Actions scheduled for a moment run inside the wait that passes that moment,
// the way a click arrives during a real pause.
class FakeClock : public Clock
{
public:
    qint64 nowMs() const override { return m_now; }
    void waitUntil(qint64 deadlineMs) override;

    // Moves time forward, running scheduled actions on the way.
    void advance(qint64 ms) { runUntil(m_now + ms); }
    void setNow(qint64 ms) { m_now = ms; }

    // Runs fn inside whichever wait (or advance) first passes atMs.
    void at(qint64 atMs, std::function<void()> fn) { m_actions.emplace(atMs, std::move(fn)); }

    // Every wait, as (start, deadline), in order.
    QList<QPair<qint64, qint64>> waits;

    // A reference to the current time, for FakePort::clockMs.
    const qint64 *nowRef() const { return &m_now; }

private:
    void runUntil(qint64 deadlineMs);
    qint64 m_now = 1000000;
    std::multimap<qint64, std::function<void()>> m_actions;
};
