/*
 * Opens a port number by resolving it through a PortMap built from the settings store and the
 * system's device list. It then builds the matching BufferedPort, configures it with every current
 * property and opens it; only after that does it replace the previous device and forward the new
 * one's signals. While a device exists, property changes go through that device's own setters, and
 * reads of data, queue and lines are passed to it. m_opening keeps a second opening out while one
 * is under way.
 */
#include "serial/mappedserialport.h"

#include "serial/deviceport.h"
#include "serial/deviceurl.h"
#include "serial/loopbackport.h"
#include "serial/rawtcpport.h"
#include "serial/rfc2217port.h"

#include <QScopedValueRollback>

MappedSerialPort::MappedSerialPort(Clock &clock, WaitBox &waitBox, SettingsStore &store, QObject *parent)
    : MappedSerialPort(clock, waitBox, store, [] { return PortMap::currentSystemDevices(); }, parent)
{
}

MappedSerialPort::MappedSerialPort(Clock &clock, WaitBox &waitBox, SettingsStore &store, DeviceLister systemDevices,
                                   QObject *parent)
    : SerialPort(parent)
    , m_clock(clock)
    , m_waitBox(waitBox)
    , m_store(store)
    , m_systemDevices(std::move(systemDevices))
{
}

MappedSerialPort::~MappedSerialPort()
{
    // If the device was already deleted, the QPointer is null, and deleting null does nothing.
    delete m_device.data();
}

bool MappedSerialPort::portOpen() const
{
    return m_device && m_device->portOpen();
}

Result MappedSerialPort::setPortOpen(bool open)
{
    // Asking for the state the port already has succeeds without emitting a signal.
    if (open == portOpen())
        return Result::success();
    // The closing branch is reached only when portOpen() is true, and that requires m_device.
    Result r = open ? this->open() : m_device->setPortOpen(false);
    // A success that leaves the state unchanged emits nothing.
    if (r && portOpen() == open)
        emit openChanged(open);
    return r;
}

BufferedPort *MappedSerialPort::makeDevice(const QString &path)
{
    if (path == LoopbackPort::deviceUrl())
        return new LoopbackPort(this);
    // Any text that DeviceUrl::parse() rejects, including a malformed remote address, falls
    // through and is opened as a local device path.
    if (const std::optional<DeviceUrl> url = DeviceUrl::parse(path)) {
        if (url->kind() == DeviceUrl::Kind::Rfc2217)
            return new Rfc2217Port(*url, m_clock, m_waitBox, this);
        return new RawTcpPort(*url, m_clock, m_waitBox, this);
    }
    return new DevicePort(path, this);
}

Result MappedSerialPort::open()
{
    // Opening a remote port serves events while it waits; an opening asked
    // for meanwhile would make a second device.
    if (m_opening)
        return Result::failure(QStringLiteral("Com%1 is being opened already.").arg(commPort()));
    // Resets m_opening to false on every return below.
    const QScopedValueRollback opening(m_opening, true);

    const PortMap map(m_store, m_systemDevices());
    // For example, if the store holds 3 and no CommPort change has come in this run, a port at any
    // other number refuses to open. Once a number has been set, this check is skipped.
    if (!m_numberChosen && map.storedNumber() && *map.storedNumber() != commPort()) {
        return Result::failure(QStringLiteral("The port settings stored in %1 were not all restored at start-up, so "
                                              "the port in use, Com%2, is not the one stored there, Com%3. Choose "
                                              "the port in the Port Properties dialog (Port, Properties...) and press OK.")
                                   .arg(map.fileName()).arg(commPort()).arg(*map.storedNumber()));
    }
    QString path;
    if (Result r = map.resolve(commPort(), &path); !r)
        return r;

    // The new device is opened before the old one is touched. If opening fails, only the new
    // device is deleted, and m_device and m_openedPath keep the previous device.
    BufferedPort *device = makeDevice(path);
    // The properties are configured before opening, so the device opens with all of them applied.
    device->configure(properties());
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
    m_openedPath = path;
    // Notification codes go through deliver(); loss and remarks are re-emitted unchanged as this
    // port's own signals.
    connect(device, &SerialPort::commNotification, this, [this](int code) { deliver(code); });
    connect(device, &SerialPort::deviceLost, this, &SerialPort::deviceLost);
    connect(device, &SerialPort::portRemark, this, &SerialPort::portRemark);
    return Result::success();
}

Result MappedSerialPort::applyProperty(Property which, const PortProperties &next)
{
    // Noted even while the port is closed, so that a later open() passes the stored-number check.
    if (which == Property::CommPort)
        m_numberChosen = true;
    // With no device there is nothing to change now; the next open() hands every property over
    // through configure().
    if (!m_device)
        return Result::success();
    // The device takes the same change through its own setter, so its rules
    // for an open line apply.
    switch (which) {
    case Property::CommPort: return m_device->setCommPort(next.commPort());
    case Property::Settings: return m_device->setSettings(next.line().text());
    case Property::Handshaking: return m_device->setHandshaking(next.handshaking());
    case Property::Dtr: return m_device->setDtrEnable(next.dtr);
    case Property::Rts: return m_device->setRtsEnable(next.rts);
    case Property::Break: return m_device->setBreak(next.breakOn);
    case Property::NullDiscard: return m_device->setNullDiscard(next.nullDiscard);
    case Property::ParityReplace: return m_device->setParityReplace(next.parityReplace());
    case Property::InputLen: return m_device->setInputLen(next.inputLen());
    case Property::RThreshold: return m_device->setRThreshold(next.rThreshold());
    case Property::SThreshold: return m_device->setSThreshold(next.sThreshold());
    case Property::InputMode: return m_device->setInputMode(next.inputMode());
    case Property::InBufferSize: return m_device->setInBufferSize(next.inBufferSize());
    case Property::OutBufferSize: return m_device->setOutBufferSize(next.outBufferSize());
    }
    return Result::success();
}

QByteArray MappedSerialPort::input()
{
    // A lost device still hands over what it received before the loss.
    return m_device ? m_device->input() : QByteArray();
}

Result MappedSerialPort::writeData(const QByteArray &data)
{
    return m_device->output(data);
}

std::optional<int> MappedSerialPort::queuedOutput(QString *error) const
{
    return m_device->outBufferCount(error);
}

std::optional<bool> MappedSerialPort::lineState(ModemLine line, QString *error) const
{
    switch (line) {
    case ModemLine::Cd: return m_device->cdHolding(error);
    case ModemLine::Cts: return m_device->ctsHolding(error);
    case ModemLine::Dsr: return m_device->dsrHolding(error);
    case ModemLine::Ri: return m_device->riHolding(error);
    }
    return std::nullopt;
}

int MappedSerialPort::heldOutput() const
{
    return m_device->waitingOutput();
}

bool MappedSerialPort::lossComing() const
{
    return m_device && portOpen() && m_device->lossComing();
}

bool MappedSerialPort::closedByLoss() const
{
    // Answers for the last device, including after it was closed.
    return m_device && m_device->lostDevice();
}

QString MappedSerialPort::deviceName() const
{
    const QString number = QStringLiteral("Com%1").arg(commPort());
    return portOpen() ? QStringLiteral("%1 (%2)").arg(number, m_device->deviceName()) : number;
}

bool MappedSerialPort::deviceIsBack() const
{
    if (portOpen() || m_openedPath.isEmpty() || m_openedPath == LoopbackPort::deviceUrl()
        || !PortMap::isPresent(m_openedPath))
        return false;
    // A number with a stored choice needs no look at the system's devices,
    // which takes far longer than reading the store.
    const PortMap stored(m_store, QList<PortMap::SystemDevice>{});
    if (stored.isExplicit(commPort()))
        return stored.device(commPort()) == m_openedPath;
    // Otherwise the full map decides: the device is back only when the number resolves to the same
    // path as before.
    return PortMap(m_store, m_systemDevices()).device(commPort()) == m_openedPath;
}
