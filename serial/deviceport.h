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
//   adapter queue; write answers EAGAIN) waits in the port and goes out when
//   the device is writable again. Only a real loss (hang-up, EIO, ENXIO, the
//   device gone) closes the port;
// - the output count adds the driver's queue (TIOCOUTQ) to the bytes waiting
//   in the port; on a pty the driver's queue always reads 0;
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
//
// The device is locked by what the path leads to, links followed: the lock
// file is named after the kernel device ("LCK..ttyUSB0", "LCK..pts_3") and
// the open descriptor holds an exclusive flock() as well, so a second opening
// through any name fails, naming the holder.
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
    Result writeDevice(QByteArrayView data, qsizetype *taken) override;
    std::optional<int> deviceOutQueue(QString *error) const override;
    std::optional<bool> deviceLine(ModemLine line, QString *error) const override;

private:
    bool rtsIsFlowControl() const;
    void readAvailable();
    void writable();
    bool deviceGone() const;
    void startLoss();
    Result setModemBit(int bit, bool on, const char *name);
    void portError(QSerialPort::SerialPortError error);
    void vanish();

    // One wake-up reads at most this much; the event loop runs between.
    static constexpr qsizetype maxReadBlock = 65536;
    static constexpr qsizetype readStep = 16384;

    QString m_path;
    QSerialPort m_port;
    std::unique_ptr<LineMonitor> m_monitor;
    bool m_modemLines = true;   // false once the device said it has none
    bool m_vanishing = false;
    std::unique_ptr<QSocketNotifier> m_writable;   // on while bytes wait for room
    quint64 m_session = 0;      // counts openings; drops events of an earlier one
    int m_lockSlot = 0;         // the lock file's slot in HeldLocks
};
