#pragma once

#include "serial/portproperties.h"
#include "serial/serialport.h"

#include <QTimer>

// The part every port device shares: property values, the receive buffer
// behind input(), the output the device cannot take yet, and the rules of the
// receive, send and lost-device notifications. A device class adds opening,
// writing and the line controls.
//
// Output: output() hands the bytes to the device as far as it takes them now.
// What it cannot take yet (a full pseudo-terminal, flow control holding the
// line, a server that paused the output, a full socket) waits here, in order,
// counted by waitingOutput() and outBufferCount(), and goes on when the
// device says it has room again. It is dropped when the port closes.
//
// Receive: at most one receive notification waits in the event loop at a
// time; input() with InputLen 0 takes every byte waiting, so what arrives
// while a block is being shown is taken whole with the next notification
// and never piles up here; with InputLen set it takes at most that many and
// raises the next notification when enough bytes remain.
class BufferedPort : public SerialPort
{
    Q_OBJECT
public:
    explicit BufferedPort(QObject *parent = nullptr);

    // Takes every property value at once; only while the port is closed.
    void configure(const PortProperties &properties);

    bool portOpen() const override { return m_open; }
    Result setPortOpen(bool open) override;
    QByteArray input() override;

protected:
    Result applyProperty(Property which, const PortProperties &next) override;
    Result writeData(const QByteArray &data) override;
    std::optional<int> queuedOutput(QString *error) const override;
    std::optional<bool> lineState(ModemLine line, QString *error) const override { return deviceLine(line, error); }
    int heldOutput() const override { return int(m_held.size() - m_heldFrom); }
    bool closedByLoss() const override { return m_lost; }

    // Opens the device and applies every value of properties() to it.
    virtual Result openDevice() = 0;
    virtual void closeDevice() = 0;
    // Apply one changed value to the open device; properties() still holds
    // the old one while they run.
    virtual Result applyLine(const LineSettings &line) = 0;
    virtual Result applyHandshaking(int value) = 0;
    virtual Result applyDtr(bool on) = 0;
    virtual Result applyRts(bool on) = 0;
    virtual Result applyBreak(bool on) = 0;
    // Hands bytes to the device as far as it takes them now; *taken gets how
    // many it took, from the start: all, some or none. A device that took
    // less than all calls deviceHasRoom() once it can take more. A failure
    // drops the bytes not taken.
    virtual Result writeDevice(QByteArrayView data, qsizetype *taken) = 0;
    // Bytes the device has taken and not yet put on the line.
    virtual std::optional<int> deviceOutQueue(QString *error) const = 0;
    virtual std::optional<bool> deviceLine(ModemLine line, QString *error) const = 0;

    // Subclasses report here: bytes that arrived, a fall of the output level,
    // and the loss of the device (after handing over every byte it gave).
    void received(QByteArray bytes);
    void outputLevelChanged();
    void deviceVanished(const QString &message);
    // The device can take bytes again: what waits goes on.
    void deviceHasRoom();

    // Closes the device; subclasses call it from their destructors.
    void shutDown();

    // Received bytes that input() has not taken yet.
    qsizetype unreadInput() const { return m_inbox.size(); }
    // Runs after input() has taken bytes.
    virtual void inputTaken() {}

private:
    void raiseReceiveIfDue(int threshold);
    void followOutputLevel(int threshold);
    void continueLoss();
    Result moveHeldOutput();
    void dropHeldOutput();

    bool m_open = false;
    QByteArray m_inbox;
    bool m_receivePending = false;
    QByteArray m_held;          // given to output(), not yet taken by the device...
    qsizetype m_heldFrom = 0;   // ...from this offset on
    int m_outLevel = 0;
    QTimer m_sendWatch;       // follows the output level while it is at or above SThreshold
    bool m_lossPending = false;
    bool m_lost = false;        // the last close was the device's loss
    qsizetype m_lossMark = 0;
    QString m_lossMessage;
};
