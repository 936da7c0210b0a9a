#include "transfer/linetraffic.h"

#include "serial/serialport.h"

LineTraffic::LineTraffic(SerialPort &port, const SessionTapPoint &tap, QObject *parent)
    : QObject(parent), m_port(port), m_tap(tap)
{
}

Result LineTraffic::send(const QByteArray &bytes, const SendCause &cause)
{
    Result written = m_port.output(bytes);
    if (written) {
        m_tap->sent(bytes, cause);
        emit sent(bytes, cause);
    }
    return written;
}
