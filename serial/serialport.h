#pragma once

#include "base/result.h"
#include "serial/portproperties.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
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

    // The modem lines the holding queries report.
    enum class ModemLine { Cd, Cts, Dsr, Ri };

    // The properties, each set through the one rule below.
    enum class Property {
        CommPort, Settings, Handshaking, Dtr, Rts, Break, NullDiscard, ParityReplace,
        InputLen, RThreshold, SThreshold, InputMode, InBufferSize, OutBufferSize,
    };

    using QObject::QObject;
    ~SerialPort() override = default;

    // Open state. setPortOpen(true) opens the port or fails; false closes it.
    // Asking for the state the port is already in succeeds and does nothing.
    virtual bool portOpen() const = 0;
    virtual Result setPortOpen(bool open) = 0;

    // Every property value at once. Each setter below checks its value, hands
    // the change to applyProperty(), and keeps the new value only when both
    // succeed; a refused value changes nothing.
    const PortProperties &properties() const { return m_props; }

    // Port number, 1 to 16. It cannot change while the port is open.
    int commPort() const { return m_props.commPort(); }
    Result setCommPort(int number);

    // "speed,parity,data,stop", e.g. "9600,N,8,1". Accepted with either case
    // of parity letter, read back with it in lower case: "9600,n,8,1".
    QString settings() const { return m_props.line().text(); }
    Result setSettings(const QString &settings);

    // Flow control 0..3 (Handshake).
    int handshaking() const { return m_props.handshaking(); }
    Result setHandshaking(int value);

    bool dtrEnable() const { return m_props.dtr; }
    Result setDtrEnable(bool on);

    bool rtsEnable() const { return m_props.rts; }
    Result setRtsEnable(bool on);

    // True holds the line in the break state.
    bool breakState() const { return m_props.breakOn; }
    Result setBreak(bool on);

    // True drops received zero bytes.
    bool nullDiscard() const { return m_props.nullDiscard; }
    Result setNullDiscard(bool on);

    // 0 or 1 character standing in for a byte received with a parity error.
    QString parityReplace() const { return m_props.parityReplace(); }
    Result setParityReplace(const QString &text);

    // Most bytes one input() takes; 0 takes all.
    int inputLen() const { return m_props.inputLen(); }
    Result setInputLen(int value);

    // Received bytes that raise the receive notification; 0 raises none.
    int rThreshold() const { return m_props.rThreshold(); }
    Result setRThreshold(int value);

    // Output level below which the send notification comes; 0 raises none.
    int sThreshold() const { return m_props.sThreshold(); }
    Result setSThreshold(int value);

    // 1: input() gives raw bytes.
    int inputMode() const { return m_props.inputMode(); }
    Result setInputMode(int value);

    int inBufferSize() const { return m_props.inBufferSize(); }
    Result setInBufferSize(int value);
    int outBufferSize() const { return m_props.outBufferSize(); }
    Result setOutBufferSize(int value);

    // Reads and removes up to inputLen() received bytes (all when 0).
    virtual QByteArray input() = 0;

    // Queues the bytes for sending, one byte per character. Fails while the
    // port is closed.
    Result output(const QByteArray &data);

    // Bytes queued and not yet on the line; nothing when it cannot be read
    // (for example while the port is closed), with the reason in *error.
    // Counts the bytes still waiting for room as well.
    std::optional<int> outBufferCount(QString *error = nullptr) const;

    // Bytes output() has taken that the device has not accepted yet, for want
    // of room: a full pseudo-terminal, flow control holding the line, a USB
    // adapter's full queue. They leave in order as room comes; nothing is
    // dropped. 0 while the port is closed.
    int waitingOutput() const { return portOpen() ? heldOutput() : 0; }

    // True when the port closed itself because its device was lost, until it
    // is opened again. The loss has been reported once (deviceLost); a writer
    // that finds the port closed this way ends quietly.
    bool lostDevice() const { return !portOpen() && closedByLoss(); }

    // True as soon as the port knows its device is lost, also in the moment
    // before it closes itself (a broken connection is closed through the
    // event loop); a write that fails then is part of the loss, which
    // deviceLost will report.
    bool losingDevice() const { return lostDevice() || lossComing(); }
    // The device is lost and the port still open, about to close itself.
    virtual bool lossComing() const { return false; }

    // True while an opening waits (for a remote port's server), serving
    // events: a second opening, or a write, then has nothing to go to yet.
    virtual bool opening() const { return false; }

    // Present state of the modem lines; nothing when the device cannot report
    // it (a pseudo-terminal, a closed port), with the reason in *error.
    std::optional<bool> cdHolding(QString *error = nullptr) const { return holding(ModemLine::Cd, error); }
    std::optional<bool> ctsHolding(QString *error = nullptr) const { return holding(ModemLine::Cts, error); }
    std::optional<bool> dsrHolding(QString *error = nullptr) const { return holding(ModemLine::Dsr, error); }
    std::optional<bool> riHolding(QString *error = nullptr) const { return holding(ModemLine::Ri, error); }

    // Code of the notification being delivered.
    int commEvent() const { return m_commEvent; }

    // A short description of what the port is connected to, for messages.
    virtual QString deviceName() const = 0;

    // The device the port opened last ("/dev/ttyUSB0", "loop://"), kept
    // after it closes; empty before the first opening and for a port that
    // opens no device of its own.
    virtual QString devicePath() const { return QString(); }

    // After the port lost its device: whether its number leads to the same
    // device path again and the device is there, so that opening would
    // reach the same equipment. False for a port whose device cannot come
    // back.
    virtual bool deviceIsBack() const { return false; }

signals:
    // The comm notification: once per event or error; commEvent() == code.
    void commNotification(int code);

    // The port opened or closed on a call of setPortOpen(); emitted at once,
    // after the change. A port that closes itself reports deviceLost instead.
    void openChanged(bool open);

    // A property has taken a new value; emitted at once, after the change.
    void propertyChanged(SerialPort::Property which);

    // The device went away while open (unplugged, far end closed). The port
    // has closed itself; emitted once, through the event loop, after every
    // byte received before the loss has been offered through input().
    void deviceLost(const QString &message);

    // A remark about the port just opened, for the status bar, given once
    // per opening: for example that a raw network port carries data only.
    void portRemark(const QString &text);

protected:
    // The one hook for a property change: next holds every value with the
    // change made, properties() still the old ones. A port applies the change
    // to its device here; a failure keeps the old value.
    virtual Result applyProperty(Property which, const PortProperties &next);

    // Takes every value at once, without applying it; for a device that is
    // about to open with its owner's values.
    void takeProperties(const PortProperties &values) { m_props = values; }

    // The open port's side of output(), outBufferCount() and the holding
    // queries; called only while portOpen().
    virtual Result writeData(const QByteArray &data) = 0;
    virtual std::optional<int> queuedOutput(QString *error) const = 0;
    virtual std::optional<bool> lineState(ModemLine line, QString *error) const = 0;
    // The open port's side of waitingOutput(); a port whose device takes
    // every byte at once keeps none.
    virtual int heldOutput() const { return 0; }
    // Whether the last close was the device's loss.
    virtual bool closedByLoss() const { return false; }

    // Queues one notification for delivery through the event loop.
    void raiseCommEvent(int code);
    // Delivers a notification now; for a port that forwards another port's
    // notifications from inside their delivery.
    void deliver(int code);

private:
    Result change(Property which, const std::function<Result(PortProperties &)> &set);
    std::optional<bool> holding(ModemLine line, QString *error) const;

    PortProperties m_props;
    int m_commEvent = 0;
};
