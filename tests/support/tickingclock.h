#pragma once

#include "base/clock.h"

#include <algorithm>

// A clock whose time moves on by 1.5 microseconds at every reading while it
// ticks, so that two readings never agree, also in whole microseconds.
// Stopped, it reads the same each time. It counts its readings.
class TickingClock : public Clock
{
public:
    qint64 nowNs() const override
    {
        ++readings;
        if (ticking)
            m_ns += 1500;
        return lastNs = m_ns;
    }
    void waitUntilNs(qint64 deadlineNs) override { m_ns = std::max(m_ns, deadlineNs); }

    bool ticking = true;
    mutable qint64 readings = 0;
    mutable qint64 lastNs = 0;   // the last reading

private:
    mutable qint64 m_ns = 5000000000;
};
