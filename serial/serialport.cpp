#include "serial/serialport.h"

#include <QMetaObject>

void SerialPort::raiseCommEvent(int code)
{
    QMetaObject::invokeMethod(this, [this, code] { deliver(code); }, Qt::QueuedConnection);
}

void SerialPort::deliver(int code)
{
    const int outer = m_commEvent;
    m_commEvent = code;
    emit commNotification(code);
    // A notification handled inside another one's nested loop must not leave
    // its code behind for the outer handler.
    m_commEvent = outer;
}
