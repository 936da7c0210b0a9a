#include "serial/mappedserialport.h"

#include "serial/deviceport.h"
#include "serial/loopbackport.h"

namespace {

std::optional<bool> notOpen(QString *error)
{
    if (error)
        *error = QStringLiteral("The port is not open.");
    return std::nullopt;
}

} // namespace

MappedSerialPort::MappedSerialPort(QObject *parent)
    : MappedSerialPort(&PortMap::currentSystemDevices, parent)
{
}

MappedSerialPort::MappedSerialPort(DeviceLister systemDevices, QObject *parent)
    : SerialPort(parent)
    , m_systemDevices(std::move(systemDevices))
{
}

MappedSerialPort::~MappedSerialPort()
{
    delete m_device.data();
}

bool MappedSerialPort::portOpen() const
{
    return m_device && m_device->portOpen();
}

Result MappedSerialPort::setPortOpen(bool open)
{
    if (open == portOpen())
        return Result::success();
    if (open)
        return this->open();
    return m_device->setPortOpen(false);
}

Result MappedSerialPort::open()
{
    const PortMap map(m_systemDevices());
    QString path;
    if (Result r = map.resolve(m_props.commPort(), &path); !r)
        return r;

    BufferedPort *device = path == LoopbackPort::deviceUrl() ? static_cast<BufferedPort *>(new LoopbackPort(this))
                                                             : new DevicePort(path, this);
    device->configure(m_props);
    if (Result r = device->setPortOpen(true); !r) {
        delete device;
        return r;
    }
    if (m_device) {
        // The previous device may be inside one of its own signals (a handler
        // of its loss reopening the port): let it go once that has returned.
        m_device->disconnect(this);
        m_device->deleteLater();
    }
    m_device = device;
    connect(device, &SerialPort::commNotification, this, [this](int code) { deliver(code); });
    connect(device, &SerialPort::deviceLost, this, &SerialPort::deviceLost);
    return Result::success();
}

template <typename Value>
Result MappedSerialPort::change(Result (PortProperties::*set)(Value), Result (SerialPort::*forward)(Value),
                                std::type_identity_t<Value> value)
{
    return change([&](PortProperties &p) { return (p.*set)(value); }, [&](SerialPort &d) { return (d.*forward)(value); });
}

Result MappedSerialPort::change(bool PortProperties::*field, Result (SerialPort::*forward)(bool), bool on)
{
    return change([&](PortProperties &p) { p.*field = on; return Result::success(); },
                  [&](SerialPort &d) { return (d.*forward)(on); });
}

Result MappedSerialPort::change(const std::function<Result(PortProperties &)> &set,
                                const std::function<Result(SerialPort &)> &forward)
{
    PortProperties next = m_props;
    if (Result r = set(next); !r)
        return r;
    if (m_device) {
        if (Result r = forward(*m_device); !r)
            return r;
    }
    m_props = next;
    return Result::success();
}

Result MappedSerialPort::setCommPort(int number)
{
    if (portOpen() && number != m_props.commPort())
        return Result::failure(QStringLiteral("The port number cannot change while the port is open. Close the port first."));
    return change(&PortProperties::setCommPort, &SerialPort::setCommPort, number);
}

Result MappedSerialPort::setSettings(const QString &settings)
{
    return change(&PortProperties::setSettings, &SerialPort::setSettings, settings);
}

Result MappedSerialPort::setHandshaking(int value)
{
    return change(&PortProperties::setHandshaking, &SerialPort::setHandshaking, value);
}

Result MappedSerialPort::setDtrEnable(bool on)
{
    return change(&PortProperties::dtr, &SerialPort::setDtrEnable, on);
}

Result MappedSerialPort::setRtsEnable(bool on)
{
    return change(&PortProperties::rts, &SerialPort::setRtsEnable, on);
}

Result MappedSerialPort::setBreak(bool on)
{
    return change(&PortProperties::breakOn, &SerialPort::setBreak, on);
}

Result MappedSerialPort::setNullDiscard(bool on)
{
    return change(&PortProperties::nullDiscard, &SerialPort::setNullDiscard, on);
}

Result MappedSerialPort::setParityReplace(const QString &text)
{
    return change(&PortProperties::setParityReplace, &SerialPort::setParityReplace, text);
}

Result MappedSerialPort::setInputLen(int value)
{
    return change(&PortProperties::setInputLen, &SerialPort::setInputLen, value);
}

Result MappedSerialPort::setRThreshold(int value)
{
    return change(&PortProperties::setRThreshold, &SerialPort::setRThreshold, value);
}

Result MappedSerialPort::setSThreshold(int value)
{
    return change(&PortProperties::setSThreshold, &SerialPort::setSThreshold, value);
}

Result MappedSerialPort::setInputMode(int value)
{
    return change(&PortProperties::setInputMode, &SerialPort::setInputMode, value);
}

Result MappedSerialPort::setInBufferSize(int value)
{
    return change(&PortProperties::setInBufferSize, &SerialPort::setInBufferSize, value);
}

Result MappedSerialPort::setOutBufferSize(int value)
{
    return change(&PortProperties::setOutBufferSize, &SerialPort::setOutBufferSize, value);
}

QByteArray MappedSerialPort::input()
{
    // A lost device still hands over what it received before the loss.
    return m_device ? m_device->input() : QByteArray();
}

Result MappedSerialPort::output(const QByteArray &data)
{
    if (!portOpen())
        return Result::failure(QStringLiteral("Data cannot be written: the port is not open."));
    return m_device->output(data);
}

std::optional<int> MappedSerialPort::outBufferCount(QString *error) const
{
    if (!portOpen()) {
        if (error)
            *error = QStringLiteral("The port is not open.");
        return std::nullopt;
    }
    return m_device->outBufferCount(error);
}

std::optional<bool> MappedSerialPort::cdHolding(QString *error) const
{
    return portOpen() ? m_device->cdHolding(error) : notOpen(error);
}

std::optional<bool> MappedSerialPort::ctsHolding(QString *error) const
{
    return portOpen() ? m_device->ctsHolding(error) : notOpen(error);
}

std::optional<bool> MappedSerialPort::dsrHolding(QString *error) const
{
    return portOpen() ? m_device->dsrHolding(error) : notOpen(error);
}

QString MappedSerialPort::deviceName() const
{
    const QString number = QStringLiteral("Com%1").arg(m_props.commPort());
    return portOpen() ? QStringLiteral("%1 (%2)").arg(number, m_device->deviceName()) : number;
}
