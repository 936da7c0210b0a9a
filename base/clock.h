#pragma once

#include <QtGlobal>

// The monotonic clock that every timed wait of the program runs on. Waits are
// exact at any time of day: the clock never falls back at midnight.
//
// Time is counted in nanoseconds; the microsecond and millisecond members are
// the same clock in coarser units (rounded down).
class Clock
{
public:
    virtual ~Clock() = default;

    // Nanoseconds on a monotonic clock.
    virtual qint64 nowNs() const = 0;

    // Serves pending events until nowNs() has reached deadlineNs, without
    // spinning the processor, and returns as close after the deadline as the
    // clock can. Returns at once when the deadline has passed.
    virtual void waitUntilNs(qint64 deadlineNs) = 0;

    qint64 nowUs() const { return nowNs() / 1000; }
    qint64 nowMs() const { return nowNs() / 1000000; }

    void waitUntil(qint64 deadlineMs) { waitUntilNs(deadlineMs * 1000000); }

    // Serves events for the given time from this exact moment.
    void waitForNs(qint64 ns) { waitUntilNs(nowNs() + ns); }
};

// Waits the given number of seconds (fractions allowed) while other handlers
// run. A wait of 0 or less returns at once without serving events.
void waitSeconds(Clock &clock, double seconds);
