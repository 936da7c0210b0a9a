#pragma once

#include "app/systemclock.h"

// The real clock, counting the waits made on it: how often a writer waiting
// for room, or a drain, looked again.
class CountingClock : public SystemClock
{
public:
    void waitUntilNs(qint64 deadlineNs) override
    {
        ++waits;
        SystemClock::waitUntilNs(deadlineNs);
    }
    qint64 waits = 0;
};
