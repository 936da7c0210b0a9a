#pragma once

#include "serial/portmap.h"
#include "serial/portproperties.h"
#include "serial/serialport.h"

#include <QPointer>
#include <functional>
#include <type_traits>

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
    int commPort() const override { return m_props.commPort(); }
    Result setCommPort(int number) override;
    QString settings() const override { return m_props.line().text(); }
    Result setSettings(const QString &settings) override;
    int handshaking() const override { return m_props.handshaking(); }
    Result setHandshaking(int value) override;
    bool dtrEnable() const override { return m_props.dtr; }
    Result setDtrEnable(bool on) override;
    bool rtsEnable() const override { return m_props.rts; }
    Result setRtsEnable(bool on) override;
    bool breakState() const override { return m_props.breakOn; }
    Result setBreak(bool on) override;
    bool nullDiscard() const override { return m_props.nullDiscard; }
    Result setNullDiscard(bool on) override;
    QString parityReplace() const override { return m_props.parityReplace(); }
    Result setParityReplace(const QString &text) override;
    int inputLen() const override { return m_props.inputLen(); }
    Result setInputLen(int value) override;
    int rThreshold() const override { return m_props.rThreshold(); }
    Result setRThreshold(int value) override;
    int sThreshold() const override { return m_props.sThreshold(); }
    Result setSThreshold(int value) override;
    int inputMode() const override { return m_props.inputMode(); }
    Result setInputMode(int value) override;
    int inBufferSize() const override { return m_props.inBufferSize(); }
    Result setInBufferSize(int value) override;
    int outBufferSize() const override { return m_props.outBufferSize(); }
    Result setOutBufferSize(int value) override;
    QByteArray input() override;
    Result output(const QByteArray &data) override;
    std::optional<int> outBufferCount(QString *error = nullptr) const override;
    std::optional<bool> cdHolding(QString *error = nullptr) const override;
    std::optional<bool> ctsHolding(QString *error = nullptr) const override;
    std::optional<bool> dsrHolding(QString *error = nullptr) const override;
    // "Com1 (/dev/ttyUSB0)" while open, else "Com1".
    QString deviceName() const override;

private:
    Result change(const std::function<Result(PortProperties &)> &set,
                  const std::function<Result(SerialPort &)> &forward);
    template <typename Value>
    Result change(Result (PortProperties::*set)(Value), Result (SerialPort::*forward)(Value),
                  std::type_identity_t<Value> value);
    Result change(bool PortProperties::*field, Result (SerialPort::*forward)(bool), bool on);
    Result open();

    PortProperties m_props;
    QPointer<BufferedPort> m_device;   // the device of the last opening
    DeviceLister m_systemDevices;
};
