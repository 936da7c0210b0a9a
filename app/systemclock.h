#pragma once

#include "base/clock.h"

// The real clock: the system's monotonic clock. A wait serves events in a
// nested event loop until shortly before its deadline and sleeps the rest on
// the absolute deadline, so it ends on time rather than a timer tick late.
class SystemClock : public Clock
{
public:
    qint64 nowNs() const override;
    void waitUntilNs(qint64 deadlineNs) override;
};
