#pragma once

#include "serial/networkport.h"
#include "serial/rfc2217session.h"

// A serial port served over the network with remote port control
// (telnet COM-PORT-OPTION, RFC 2217), for example by ser2net:
// "rfc2217://host:port".
//
// Settings: speed, data bits, parity, stop bits and flow control go to the
// server when the port opens and on each change, and the port waits (window
// answering, wait box with Cancel, at most confirmWaitMs) for the server to
// confirm them. The values the server confirms are the port's values; a
// value it refuses (no confirmation) or changes (confirms another) fails
// like a setting a local device rejects, and the values in force before are
// sent back. XON/XOFF with RTS (flow control 3) cannot be asked for: the
// protocol sets one kind of flow control at a time.
//
// Lines: DTR, RTS and break are set through SET-CONTROL. A server that does
// not control the lines (ser2net serving a pseudo-terminal) does not
// confirm them; the port then keeps the values, as a local device without
// modem lines does, and waits for no confirmation. Once the server has
// confirmed a line, later changes of it wait for their confirmation too. A
// confirmed DTR or RTS other than the one asked for is reported like a
// rejected setting; the value in a break confirmation is not, because
// ser2net 4.3 always answers "break on".
//
// The server's modem-state and line-state notifications raise the same
// notifications as a local device (CTS, DSR, CD, ring; overrun, parity,
// framing, break), and its flow-control suspend and resume pause and resume
// output, which then waits in the port and counts as output not yet sent.
class Rfc2217Port : public NetworkPort
{
    Q_OBJECT
public:
    Rfc2217Port(const DeviceUrl &url, Clock &clock, WaitBox &waitBox, QObject *parent = nullptr);
    ~Rfc2217Port() override;

    // Longest wait for the server to confirm settings.
    static constexpr int confirmWaitMs = 2000;

    // The values the server reports, each with whether it has reported one
    // since the port opened.
    enum Item { Baud, DataSize, Parity, StopSize, Flow, Dtr, Rts, Break, ItemCount };
    struct Confirmed {
        bool known = false;
        quint32 value = 0;   // as on the wire: speed, 5..8, parity and stop size codes, SET-CONTROL value
    };
    Confirmed confirmed(Item item) const { return m_items[item].confirmed; }

protected:
    Result openDevice() override;
    Result startSession() override;
    void takeIncoming(const QByteArray &bytes) override;
    QByteArray encodeOutgoing(QByteArrayView data) override { return m_session.encodeData(data); }
    qsizetype dataBytesIn(QByteArrayView data, qsizetype wireBytes, QByteArray *rest) override
    {
        return Telnet::dataBytesIn(data, m_session.sendsBinary(), wireBytes, rest);
    }
    Result applyLine(const LineSettings &line) override;
    Result applyHandshaking(int value) override;
    Result applyDtr(bool on) override;
    Result applyRts(bool on) override;
    Result applyBreak(bool on) override;
    std::optional<bool> deviceLine(ModemLine line, QString *error) const override;

private:
    struct Request {
        Item item;
        quint32 value;
    };
    struct State {
        Confirmed confirmed;
        bool awaiting = false;
        bool answered = false;
        quint32 answer = 0;
    };

    static QList<Request> lineRequests(const LineSettings &line, const LineSettings *old);
    static QByteArray commandFor(const Request &request);
    static QString describe(Item item, quint32 value);
    Result ask(const QList<Request> &requests, qint64 boundMs, const QString &subject);
    Result applyControl(Item item, quint32 value);
    void confirmation(quint8 code, quint32 value);
    void modemState(quint8 bits);
    void lineStateNotified(quint8 bits);

    Rfc2217Session m_session;
    State m_items[ItemCount];
    bool m_modemKnown = false;
    quint8 m_modem = 0;
};
