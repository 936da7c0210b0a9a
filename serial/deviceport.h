#pragma once

#include "serial/bufferedport.h"

#include <QSerialPort>
#include <memory>

class LineMonitor;

// A real serial device through QSerialPort, with what QSerialPort does not
// offer done on the terminal device itself:
// - the output count adds the driver's queue (TIOCOUTQ) to Qt's;
// - modem lines are set and read with TIOCMBIS/TIOCMBIC/TIOCMGET; a device
//   without them (a pseudo-terminal) keeps DTR and RTS as values only, and
//   its holding queries answer nothing, with the reason;
// - line events and errors come from a LineMonitor;
// - flow control 3 (XON/XOFF with RTS) sets both CRTSCTS and IXON/IXOFF;
// - "1.5" stop bits are sent as two (termios has no one and a half; a UART
//   with five data bits sends one and a half for two);
// - a pseudo-terminal ignores framing, so it takes any settings text;
// - ParityReplace is kept as a value only: received bytes pass unchanged,
//   and a parity error is reported through its notification.
// A device that vanishes (unplugged, far end of a pty closed) hands over what
// it received, closes once and reports deviceLost.
class DevicePort : public BufferedPort
{
    Q_OBJECT
public:
    explicit DevicePort(const QString &path, QObject *parent = nullptr);
    ~DevicePort() override;

    QString deviceName() const override { return m_path; }

protected:
    Result openDevice() override;
    void closeDevice() override;
    Result applyLine(const LineSettings &line) override;
    Result applyHandshaking(int value) override;
    Result applyDtr(bool on) override;
    Result applyRts(bool on) override;
    Result applyBreak(bool on) override;
    Result writeDevice(const QByteArray &data) override;
    std::optional<int> deviceOutQueue(QString *error) const override;
    std::optional<bool> deviceLine(ModemLine line, QString *error) const override;

private:
    Result setModemBit(int bit, bool on, const char *name);
    void portError(QSerialPort::SerialPortError error);
    void vanish();

    QString m_path;
    QSerialPort m_port;
    std::unique_ptr<LineMonitor> m_monitor;
    bool m_modemLines = true;   // false once the device said it has none
    bool m_vanishing = false;
    quint64 m_session = 0;      // counts openings; drops events of an earlier one
};
