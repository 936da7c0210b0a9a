#pragma once

#include "serial/bufferedport.h"

#include <QSerialPort>
#include <memory>

class QSocketNotifier;

class LineMonitor;

// A real serial device through QSerialPort, with what QSerialPort does not
// offer done on the terminal device itself:
// - output is written to the device here, not through QSerialPort: what the
//   driver cannot take yet (a full pty, flow control holding the line, a full
//   adapter queue; write answers EAGAIN) waits in order and goes out when the
//   device is writable again. Only a real loss (hang-up, EIO, ENXIO, the
//   device gone) closes the port;
// - the output count adds the driver's queue (TIOCOUTQ) to the bytes waiting
//   here; on a pty the driver's queue always reads 0;
// - modem lines are set and read with TIOCMBIS/TIOCMBIC/TIOCMGET; a device
//   without them (a pseudo-terminal) keeps DTR and RTS as values only, and
//   its holding queries answer nothing, with the reason;
// - line events and errors come from a LineMonitor;
// - flow control 3 (XON/XOFF with RTS) sets both CRTSCTS and IXON/IXOFF;
//   with XON/XOFF only XON resumes output (no IXANY); with RTS/CTS the
//   driver keeps the RTS line, and RTS Enable stays a value;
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
    int heldOutput() const override { return int(m_waiting.size() - m_waitingFrom); }

private:
    bool rtsIsFlowControl() const;
    void writeWaiting();
    bool deviceGone() const;
    void startLoss();
    Result setModemBit(int bit, bool on, const char *name);
    void portError(QSerialPort::SerialPortError error);
    void vanish();

    QString m_path;
    QSerialPort m_port;
    std::unique_ptr<LineMonitor> m_monitor;
    bool m_modemLines = true;   // false once the device said it has none
    bool m_vanishing = false;
    QByteArray m_waiting;       // taken by output(), not yet accepted by the driver...
    qsizetype m_waitingFrom = 0; // ...from this offset on
    std::unique_ptr<QSocketNotifier> m_writable;   // on while bytes wait
    quint64 m_session = 0;      // counts openings; drops events of an earlier one
};
