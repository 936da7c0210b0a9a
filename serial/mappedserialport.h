#pragma once

#include "serial/portmap.h"
#include "serial/serialport.h"

#include <QPointer>
#include <functional>

class BufferedPort;
class Clock;
class SettingsStore;
class WaitBox;

// The program's port: keeps every property while closed, and on opening
// looks its number up in the PortMap of the settings store and opens that
// device ("loop://", a
// remote port "rfc2217://host:port" or "socket://host:port", or a local
// device) with all properties applied. A remote port waits for its server
// on the clock, behind the wait box. While open, property changes go to
// the device; the port number cannot change then. The device's notifications
// and its loss are passed on as this port's own.
//
// A port whose number was never set in this run, while the settings store
// holds another (its restore stopped before the number), does not open: the
// default number would open some other device.
class MappedSerialPort : public SerialPort
{
    Q_OBJECT
public:
    using DeviceLister = std::function<QList<PortMap::SystemDevice>()>;

    MappedSerialPort(Clock &clock, WaitBox &waitBox, SettingsStore &store, QObject *parent = nullptr);
    // Takes the system's serial devices from systemDevices instead of asking
    // the system.
    MappedSerialPort(Clock &clock, WaitBox &waitBox, SettingsStore &store, DeviceLister systemDevices,
                     QObject *parent = nullptr);
    ~MappedSerialPort() override;

    bool portOpen() const override;
    Result setPortOpen(bool open) override;
    QByteArray input() override;
    // "Com1 (/dev/ttyUSB0)" while open, else "Com1".
    QString deviceName() const override;
    QString devicePath() const override { return m_openedPath; }
    bool deviceIsBack() const override;
    bool lossComing() const override;
    bool opening() const override { return m_opening; }

protected:
    Result applyProperty(Property which, const PortProperties &next) override;
    Result writeData(const QByteArray &data) override;
    std::optional<int> queuedOutput(QString *error) const override;
    std::optional<bool> lineState(ModemLine line, QString *error) const override;
    int heldOutput() const override;
    bool closedByLoss() const override;

private:
    Result open();
    BufferedPort *makeDevice(const QString &path);

    Clock &m_clock;
    WaitBox &m_waitBox;
    SettingsStore &m_store;
    QPointer<BufferedPort> m_device;   // the device of the last opening
    QString m_openedPath;              // and the path it was opened by
    DeviceLister m_systemDevices;
    bool m_numberChosen = false;       // the port number was set in this run
    bool m_opening = false;
};
