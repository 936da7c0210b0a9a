#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

// The serial communications component. The program only calls it, on the
// user-interface thread. Properties set while the port is closed are kept and
// applied when it opens. Every call that can fail returns its failure with a
// message text.
//
// The comm notification is raised once per event or error through the event
// loop (a queued call), so it is also delivered while a handler serves events
// in a nested loop or shows a modal box. During the notification commEvent()
// holds its code.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    // Notification codes.
    enum CommEventCode {
        EvSend = 1,        // output fell below SThreshold
        EvReceive = 2,     // data received (RThreshold reached)
        EvCTS = 3,
        EvDSR = 4,
        EvCD = 5,
        EvRing = 6,
        EvEOF = 7,
        ErBreak = 1001,
        ErCTSTO = 1002,
        ErDSRTO = 1003,
        ErFrame = 1004,
        ErOverrun = 1006,
        ErCDTO = 1007,
        ErRxOver = 1008,
        ErRxParity = 1009,
        ErTxFull = 1010,
        ErDCB = 1011,
    };

    // Flow control values of handshaking().
    enum Handshake { NoHandshaking = 0, XonXoff = 1, RtsCts = 2, RtsXonXoff = 3 };

    using QObject::QObject;
    ~SerialPort() override = default;

    // Open state. setPortOpen(true) opens the port or fails; false closes it.
    virtual bool portOpen() const = 0;
    virtual Result setPortOpen(bool open) = 0;

    // Port number, 1 to 16.
    virtual int commPort() const = 0;
    virtual Result setCommPort(int number) = 0;

    // "speed,parity,data,stop", e.g. "9600,N,8,1". Accepted with either case
    // of parity letter, read back with it in lower case: "9600,n,8,1".
    virtual QString settings() const = 0;
    virtual Result setSettings(const QString &settings) = 0;

    // Flow control 0..3 (Handshake).
    virtual int handshaking() const = 0;
    virtual Result setHandshaking(int value) = 0;

    virtual bool dtrEnable() const = 0;
    virtual Result setDtrEnable(bool on) = 0;

    virtual bool rtsEnable() const = 0;
    virtual Result setRtsEnable(bool on) = 0;

    // True holds the line in the break state.
    virtual bool breakState() const = 0;
    virtual Result setBreak(bool on) = 0;

    // True drops received zero bytes.
    virtual bool nullDiscard() const = 0;
    virtual Result setNullDiscard(bool on) = 0;

    // 0 or 1 character standing in for a byte received with a parity error.
    virtual QString parityReplace() const = 0;
    virtual Result setParityReplace(const QString &text) = 0;

    // Most bytes one input() takes; 0 takes all.
    virtual int inputLen() const = 0;
    virtual Result setInputLen(int value) = 0;

    // Received bytes that raise the receive notification; 0 raises none.
    virtual int rThreshold() const = 0;
    virtual Result setRThreshold(int value) = 0;

    // Output level below which the send notification comes; 0 raises none.
    virtual int sThreshold() const = 0;
    virtual Result setSThreshold(int value) = 0;

    // 1: input() gives raw bytes.
    virtual int inputMode() const = 0;
    virtual Result setInputMode(int value) = 0;

    virtual int inBufferSize() const = 0;
    virtual Result setInBufferSize(int value) = 0;
    virtual int outBufferSize() const = 0;
    virtual Result setOutBufferSize(int value) = 0;

    // Reads and removes up to inputLen() received bytes (all when 0).
    virtual QByteArray input() = 0;

    // Queues the bytes for sending, one byte per character.
    virtual Result output(const QByteArray &data) = 0;

    // Bytes queued and not yet on the line; nothing when it cannot be read
    // (for example while the port is closed), with the reason in *error.
    virtual std::optional<int> outBufferCount(QString *error = nullptr) const = 0;

    // Present state of the modem lines; nothing when the device cannot report
    // it (a pseudo-terminal, a closed port), with the reason in *error.
    virtual std::optional<bool> cdHolding(QString *error = nullptr) const = 0;
    virtual std::optional<bool> ctsHolding(QString *error = nullptr) const = 0;
    virtual std::optional<bool> dsrHolding(QString *error = nullptr) const = 0;

    // Code of the notification being delivered.
    int commEvent() const { return m_commEvent; }

    // A short description of what the port is connected to, for messages.
    virtual QString deviceName() const = 0;

signals:
    // The comm notification: once per event or error; commEvent() == code.
    void commNotification(int code);

    // The device went away while open (unplugged, far end closed). The port
    // has closed itself; emitted once, through the event loop, after every
    // byte received before the loss has been offered through input().
    void deviceLost(const QString &message);

protected:
    // Queues one notification for delivery through the event loop.
    void raiseCommEvent(int code);
    // Delivers a notification now; for a port that forwards another port's
    // notifications from inside their delivery.
    void deliver(int code);

private:
    int m_commEvent = 0;
};
