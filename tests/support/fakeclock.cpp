#include "fakeclock.h"

#include <QCoreApplication>

void FakeClock::waitUntil(qint64 deadlineMs)
{
    waits.append({m_now, deadlineMs});
    if (deadlineMs <= m_now)
        return;
    runUntil(deadlineMs);
    QCoreApplication::processEvents();
}

void FakeClock::runUntil(qint64 deadlineMs)
{
    while (!m_actions.empty() && m_actions.begin()->first <= deadlineMs) {
        auto node = m_actions.extract(m_actions.begin());
        if (node.key() > m_now)
            m_now = node.key();
        QCoreApplication::processEvents();
        node.mapped()();
    }
    if (deadlineMs > m_now)
        m_now = deadlineMs;
}
