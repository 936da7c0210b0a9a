#pragma once

#include "serial/telnetcodec.h"

#include <QByteArray>
#include <QList>

// The client's side of a telnet session with remote port control
// (COM-PORT-OPTION, RFC 2217), without the socket: it takes what the server
// sent and gives the port data, the answers the option negotiation calls
// for, and the server's confirmations and notifications.
//
// The client offers COM-PORT-OPTION, BINARY and SUPPRESS-GO-AHEAD in both
// directions where they apply, and refuses every other option. A server
// that refuses COM-PORT-OPTION cannot serve as a remote port.
class Rfc2217Session
{
public:
    // The command codes as the client sends them; the server answers and
    // notifies with the code plus 100.
    enum Code : quint8 {
        Signature = 0,
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        NotifyLineState = 6,
        NotifyModemState = 7,
        FlowControlSuspend = 8,
        FlowControlResume = 9,
        SetLineStateMask = 10,
        SetModemStateMask = 11,
        PurgeData = 12,
    };
    static constexpr quint8 serverOffset = 100;

    struct Event {
        enum Kind { Confirmed, LineState, ModemState, Suspend, Resume } kind;
        quint8 code = 0;      // Confirmed: the client's code the server answers (1..5, 10..12)
        quint32 value = 0;    // the confirmed value, or the state bits
        bool operator==(const Event &) const = default;
    };

    enum class ComPort { Pending, Accepted, Refused };

    // The negotiation that opens the session.
    QByteArray start();

    // Takes bytes the server sent, in any pieces.
    void feed(QByteArrayView bytes);
    // What feed() found since the last take.
    QByteArray takeData();
    QByteArray takeReplies();
    QList<Event> takeEvents();

    ComPort comPort() const { return m_comPort; }
    // Whether the server has agreed to take, and to send, binary data.
    bool sendsBinary() const { return m_local[Telnet::BINARY]; }
    bool receivesBinary() const { return m_remote[Telnet::BINARY]; }

    // Port data as it goes to the server.
    QByteArray encodeData(QByteArrayView data) const { return Telnet::encodeData(data, sendsBinary()); }

    // IAC SB COM-PORT-OPTION code value IAC SE.
    static QByteArray command(quint8 code, QByteArrayView value);
    static QByteArray command(quint8 code, quint8 value);
    // SET-BAUDRATE with the speed as four bytes, most significant first.
    static QByteArray baudRate(quint32 speed);

private:
    void negotiate(quint8 verb, quint8 option);
    void comPortCommand(const QByteArray &payload);
    static bool wantLocal(quint8 option);
    static bool wantRemote(quint8 option);

    TelnetDecoder m_decoder;
    QByteArray m_data;
    QByteArray m_replies;
    QList<Event> m_events;
    ComPort m_comPort = ComPort::Pending;
    // Options in force on our side (we WILL) and the server's (it WILL).
    bool m_local[256] = {};
    bool m_remote[256] = {};
    // Options we have asked for and not had an answer to.
    bool m_askedLocal[256] = {};
    bool m_askedRemote[256] = {};
};
