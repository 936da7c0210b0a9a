#include "app/reconnector.h"

#include "base/clock.h"
#include "serial/serialport.h"

#include <algorithm>

Reconnector::Reconnector(SerialPort &port, Clock &clock, QObject *parent)
    : QObject(parent), m_port(port), m_clock(clock)
{
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &Reconnector::tick);
}

void Reconnector::watch()
{
    m_watching = true;
    m_number = m_port.commPort();
    m_dueMs = 0;
    m_retryMs = 0;
    m_timer.start();
}

void Reconnector::stop()
{
    m_watching = false;
    m_timer.stop();
}

void Reconnector::tick()
{
    if (!m_watching)
        return;
    // Opened another way, or moved to another number: nothing to wait for.
    if (m_port.portOpen() || m_port.commPort() != m_number) {
        stop();
        return;
    }
    const qint64 now = m_clock.nowMs();
    if (now < m_dueMs)
        return;
    if (!m_port.deviceIsBack()) {
        // Gone again: the next time it comes, try at once.
        m_retryMs = 0;
        return;
    }
    if (m_port.setPortOpen(true)) {
        stop();
        emit reopened();
        return;
    }
    m_retryMs = m_retryMs == 0 ? firstRetryMs : std::min(2 * m_retryMs, lastRetryMs);
    m_dueMs = now + m_retryMs;
}
