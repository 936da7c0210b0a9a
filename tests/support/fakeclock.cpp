/*
 * Moves the fake time forward: each wait is logged, then due actions run in time order, each at
 * its own moment, and time ends at the deadline.
 */
#include "fakeclock.h"

#include <QCoreApplication>

void FakeClock::waitUntilNs(qint64 deadlineNs)
{
    waits.append({m_nowNs / nsPerMs, deadlineNs / nsPerMs});
    if (deadlineNs <= m_nowNs)
        return;
    runUntil(deadlineNs);
    QCoreApplication::processEvents();
}

void FakeClock::runUntil(qint64 deadlineNs)
{
    while (!m_actions.empty() && m_actions.begin()->first <= deadlineNs) {
        // The action is taken out of the map before it runs, so it can schedule new actions.
        auto node = m_actions.extract(m_actions.begin());
        if (node.key() > m_nowNs)
            setNowNs(node.key());
        QCoreApplication::processEvents();
        node.mapped()();
    }
    if (deadlineNs > m_nowNs)
        setNowNs(deadlineNs);
}
