#pragma once

#include <QtGlobal>

// The monotonic clock that every timed wait of the program runs on. Waits are
// exact at any time of day: the clock never falls back at midnight.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic clock.
    virtual qint64 nowMs() const = 0;

    // Serves pending events until nowMs() has reached deadlineMs, without
    // spinning the processor. Returns at once when the deadline has passed.
    virtual void waitUntil(qint64 deadlineMs) = 0;

    // Serves events for the given number of milliseconds from this moment.
    // A clock finer than a millisecond counts from the exact moment.
    virtual void waitFor(qint64 ms) { waitUntil(nowMs() + ms); }
};

// Waits the given number of seconds (fractions allowed) while other handlers
// run. A wait of 0 or less returns at once without serving events.
void waitSeconds(Clock &clock, double seconds);
