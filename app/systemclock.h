#pragma once

#include "base/clock.h"

#include <QElapsedTimer>

// The real clock: QElapsedTimer's monotonic time, and a nested event loop that
// sleeps until a precise timer ends the wait.
class SystemClock : public Clock
{
public:
    SystemClock();
    qint64 nowMs() const override;
    void waitUntil(qint64 deadlineMs) override;
    void waitFor(qint64 ms) override;

private:
    void waitUntilNs(qint64 deadlineNs);
    QElapsedTimer m_timer;
};
