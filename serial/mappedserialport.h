#pragma once

#include "serial/portmap.h"
#include "serial/serialport.h"

#include <QPointer>
#include <functional>

class BufferedPort;

// The program's port: keeps every property while closed, and on opening
// looks its number up in the PortMap and opens that device ("loop://" or a
// real one) with all properties applied. While open, property changes go to
// the device; the port number cannot change then. The device's notifications
// and its loss are passed on as this port's own.
class MappedSerialPort : public SerialPort
{
    Q_OBJECT
public:
    using DeviceLister = std::function<QList<PortMap::SystemDevice>()>;

    explicit MappedSerialPort(QObject *parent = nullptr);
    // Takes the system's serial devices from systemDevices instead of asking
    // the system.
    MappedSerialPort(DeviceLister systemDevices, QObject *parent = nullptr);
    ~MappedSerialPort() override;

    bool portOpen() const override;
    Result setPortOpen(bool open) override;
    QByteArray input() override;
    // "Com1 (/dev/ttyUSB0)" while open, else "Com1".
    QString deviceName() const override;
    QString devicePath() const override { return m_openedPath; }
    bool deviceIsBack() const override;

protected:
    Result applyProperty(Property which, const PortProperties &next) override;
    Result writeData(const QByteArray &data) override;
    std::optional<int> queuedOutput(QString *error) const override;
    std::optional<bool> lineState(ModemLine line, QString *error) const override;

private:
    Result open();

    QPointer<BufferedPort> m_device;   // the device of the last opening
    QString m_openedPath;              // and the path it was opened by
    DeviceLister m_systemDevices;
};
