/*
 * Writes to the port first and records only after a successful write. With a clock set, one
 * reading times both the tap's record and the caller's *clockUs.
 */
#include "transfer/linetraffic.h"

#include "base/clock.h"
#include "serial/serialport.h"

LineTraffic::LineTraffic(SerialPort &port, const SessionTapPoint &tap, QObject *parent)
    : QObject(parent), m_port(port), m_tap(tap)
{
}

Result LineTraffic::send(const QByteArray &bytes, const SendCause &cause, std::optional<qint64> *clockUs)
{
    // Cleared first, so a failed write or a missing clock leaves it empty.
    if (clockUs)
        clockUs->reset();
    Result written = m_port.output(bytes);
    if (written) {
        if (m_clock) {
            const qint64 now = m_clock->nowUs();
            m_tap->sentAt(bytes, cause, now);
            if (clockUs)
                *clockUs = now;
        } else {
            m_tap->sent(bytes, cause);
        }
        emit sent(bytes, cause);
    }
    return written;
}
