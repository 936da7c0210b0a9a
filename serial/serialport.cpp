/*
 * Holds the shared part of the serial port. Every property setter goes through change(), which
 * edits a copy of the properties, lets the concrete port apply it through applyProperty(), and
 * only then stores it and emits propertyChanged. Output and the line queries check portOpen()
 * first, so the port's own hooks run only while it is open. Comm notifications are queued through
 * the event loop and delivered with commEvent() holding their code while the signal runs.
 */
#include "serial/serialport.h"

#include <QMetaObject>

namespace {

const QString notOpen = QStringLiteral("The port is not open.");

} // namespace

// The callback checks the value and writes it into the copy. A failure from it or from
// applyProperty() returns before m_props is touched, so a refused value changes neither
// properties() nor emits a signal. For example, setDtrEnable(true) sets dtr on the copy, and the
// stored value stays false unless the port accepts it.
Result SerialPort::change(Property which, const std::function<Result(PortProperties &)> &set)
{
    PortProperties next = m_props;
    if (Result r = set(next); !r)
        return r;
    if (Result r = applyProperty(which, next); !r)
        return r;
    // Stored before the signal, so propertyChanged handlers already read the new value.
    m_props = next;
    emit propertyChanged(which);
    return Result::success();
}

// The default hook accepts every change; a port with no device to update only keeps the values.
Result SerialPort::applyProperty(Property, const PortProperties &)
{
    return Result::success();
}

Result SerialPort::setCommPort(int number)
{
    // Setting the same number while open is allowed and passes through change() as usual; only a
    // different number is refused.
    if (portOpen() && number != commPort())
        return Result::failure(QStringLiteral("The port number cannot change while the port is open. Close the port first."));
    return change(Property::CommPort, [&](PortProperties &p) { return p.setCommPort(number); });
}

Result SerialPort::setSettings(const QString &settings)
{
    return change(Property::Settings, [&](PortProperties &p) { return p.setSettings(settings); });
}

Result SerialPort::setHandshaking(int value)
{
    return change(Property::Handshaking, [&](PortProperties &p) { return p.setHandshaking(value); });
}

Result SerialPort::setDtrEnable(bool on)
{
    return change(Property::Dtr, [&](PortProperties &p) { p.dtr = on; return Result::success(); });
}

Result SerialPort::setRtsEnable(bool on)
{
    return change(Property::Rts, [&](PortProperties &p) { p.rts = on; return Result::success(); });
}

Result SerialPort::setBreak(bool on)
{
    return change(Property::Break, [&](PortProperties &p) { p.breakOn = on; return Result::success(); });
}

Result SerialPort::setNullDiscard(bool on)
{
    return change(Property::NullDiscard, [&](PortProperties &p) { p.nullDiscard = on; return Result::success(); });
}

Result SerialPort::setParityReplace(const QString &text)
{
    return change(Property::ParityReplace, [&](PortProperties &p) { return p.setParityReplace(text); });
}

Result SerialPort::setInputLen(int value)
{
    return change(Property::InputLen, [&](PortProperties &p) { return p.setInputLen(value); });
}

Result SerialPort::setRThreshold(int value)
{
    return change(Property::RThreshold, [&](PortProperties &p) { return p.setRThreshold(value); });
}

Result SerialPort::setSThreshold(int value)
{
    return change(Property::SThreshold, [&](PortProperties &p) { return p.setSThreshold(value); });
}

Result SerialPort::setInputMode(int value)
{
    return change(Property::InputMode, [&](PortProperties &p) { return p.setInputMode(value); });
}

Result SerialPort::setInBufferSize(int value)
{
    return change(Property::InBufferSize, [&](PortProperties &p) { return p.setInBufferSize(value); });
}

Result SerialPort::setOutBufferSize(int value)
{
    return change(Property::OutBufferSize, [&](PortProperties &p) { return p.setOutBufferSize(value); });
}

Result SerialPort::output(const QByteArray &data)
{
    if (!portOpen())
        return Result::failure(QStringLiteral("Data cannot be written: the port is not open."));
    // The open check here is what lets writeData() assume an open port.
    return writeData(data);
}

std::optional<int> SerialPort::outBufferCount(QString *error) const
{
    if (!portOpen()) {
        if (error)
            *error = notOpen;
        return std::nullopt;
    }
    return queuedOutput(error);
}

std::optional<bool> SerialPort::holding(ModemLine line, QString *error) const
{
    if (!portOpen()) {
        if (error)
            *error = notOpen;
        return std::nullopt;
    }
    return lineState(line, error);
}

void SerialPort::raiseCommEvent(int code)
{
    // The call returns at once and deliver() runs later from the event loop, so a notification
    // raised while a handler runs a nested loop still arrives there. Because this is the context
    // object, a port destroyed before delivery gets no call.
    QMetaObject::invokeMethod(this, [this, code] { deliver(code); }, Qt::QueuedConnection);
}

void SerialPort::deliver(int code)
{
    // For example, a handler for code 2 runs a nested loop that delivers code 3: the inner
    // delivery sets 3 and then restores 2.
    const int outer = m_commEvent;
    m_commEvent = code;
    emit commNotification(code);
    // A notification handled inside another one's nested loop must not leave
    // its code behind for the outer handler.
    m_commEvent = outer;
}
