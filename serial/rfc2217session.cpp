/*
 * Handles the telnet side of a remote-port connection. start() proposes the options. feed() splits
 * incoming bytes into data, negotiation answers and com-port events, and the caller collects these
 * with takeData, takeReplies and takeEvents, each of which empties its buffer. m_local and
 * m_remote record which options are on, the asked arrays record which ones this side proposed, and
 * m_comPort records whether the server accepted remote port control. Static builders frame
 * outgoing com-port subnegotiations.
 */
#include "serial/rfc2217session.h"

#include "base/prompts.h"

#include <utility>

// Only com-port, binary and suppress-go-ahead may be enabled on this side; a DO for any other
// option is answered with WONT.
bool Rfc2217Session::wantLocal(quint8 option)
{
    return option == Telnet::COM_PORT_OPTION || option == Telnet::BINARY || option == Telnet::SGA;
}

// The server may enable only binary and suppress-go-ahead; its WILL for any other option gets
// DONT.
bool Rfc2217Session::wantRemote(quint8 option)
{
    return option == Telnet::BINARY || option == Telnet::SGA;
}

QByteArray Rfc2217Session::start()
{
    QByteArray out;
    for (quint8 option : {Telnet::COM_PORT_OPTION, Telnet::BINARY, Telnet::SGA}) {
        // Marking a proposal means the server's agreeing answer is taken as the reply, and no
        // second WILL or DO is sent back.
        m_askedLocal[option] = true;
        out += Telnet::negotiation(Telnet::WILL, option);
    }
    for (quint8 option : {Telnet::BINARY, Telnet::SGA}) {
        m_askedRemote[option] = true;
        out += Telnet::negotiation(Telnet::DO, option);
    }
    return out;
}

void Rfc2217Session::feed(QByteArrayView bytes)
{
    m_decoder.feed(bytes, &m_data, [this](const TelnetDecoder::Command &c) {
        if (c.verb == Telnet::SB) {
            if (c.option == Telnet::COM_PORT_OPTION)
                comPortCommand(c.payload);
        } else if (c.verb >= Telnet::WILL && c.verb <= Telnet::DONT) {
            negotiate(c.verb, c.option);
            // The bytes right after a change of BINARY are read its new way.
            m_decoder.setPeerBinary(m_remote[Telnet::BINARY]);
        }
    });
}

// Answers only what changes an option's state, so that two sides can
// never bounce the same answer back and forth.
void Rfc2217Session::negotiate(quint8 verb, quint8 option)
{
    switch (verb) {
    case Telnet::DO:
        if (!wantLocal(option)) {
            m_replies += Telnet::negotiation(Telnet::WONT, option);
        } else if (!m_local[option]) {
            m_local[option] = true;
            // When this side proposed the option, the server's DO is the answer and needs no WILL.
            // Otherwise it is a request, which is agreed to.
            if (!m_askedLocal[option])
                m_replies += Telnet::negotiation(Telnet::WILL, option);
        }
        m_askedLocal[option] = false;
        // Any DO for com-port marks it accepted, even one repeated while already on.
        if (option == Telnet::COM_PORT_OPTION)
            m_comPort = ComPort::Accepted;
        break;
    case Telnet::DONT:
        if (m_local[option]) {
            m_local[option] = false;
            m_replies += Telnet::negotiation(Telnet::WONT, option);
        }
        m_askedLocal[option] = false;
        if (option == Telnet::COM_PORT_OPTION)
            m_comPort = ComPort::Refused;
        break;
    case Telnet::WILL:
        if (!wantRemote(option)) {
            m_replies += Telnet::negotiation(Telnet::DONT, option);
        } else if (!m_remote[option]) {
            m_remote[option] = true;
            if (!m_askedRemote[option])
                m_replies += Telnet::negotiation(Telnet::DO, option);
        }
        m_askedRemote[option] = false;
        break;
    case Telnet::WONT:
        if (m_remote[option]) {
            m_remote[option] = false;
            m_replies += Telnet::negotiation(Telnet::DONT, option);
        }
        m_askedRemote[option] = false;
        break;
    default:
        break;
    }
}

void Rfc2217Session::comPortCommand(const QByteArray &payload)
{
    if (payload.isEmpty())
        return;
    const quint8 code = quint8(payload[0]);
    const QByteArray value = payload.mid(1);
    // Only server codes, at or above serverOffset, are handled. Subtracting the offset gives the
    // client command that each one answers.
    if (code < serverOffset)
        return;
    const quint8 answered = quint8(code - serverOffset);
    switch (answered) {
    case Signature:
        // An empty signature is the server asking for ours.
        if (value.isEmpty())
            m_replies += command(Signature, applicationTitle().toLatin1());
        return;
    case SetBaudRate:
        // Four bytes, most significant first. 00 00 25 80 gives 9600, and any other length is
        // dropped.
        if (value.size() == 4) {
            const quint32 speed = (quint32(quint8(value[0])) << 24) | (quint32(quint8(value[1])) << 16)
                | (quint32(quint8(value[2])) << 8) | quint32(quint8(value[3]));
            m_events.append({Event::Confirmed, answered, speed});
        }
        return;
    case SetDataSize:
    case SetParity:
    case SetStopSize:
    case SetControl:
    case SetLineStateMask:
    case SetModemStateMask:
    case PurgeData:
        // A value that is not exactly one byte is dropped without an event.
        if (value.size() == 1)
            m_events.append({Event::Confirmed, answered, quint8(value[0])});
        return;
    case NotifyLineState:
        if (value.size() == 1)
            m_events.append({Event::LineState, answered, quint8(value[0])});
        return;
    case NotifyModemState:
        if (value.size() == 1)
            m_events.append({Event::ModemState, answered, quint8(value[0])});
        return;
    case FlowControlSuspend:
        m_events.append({Event::Suspend, answered, 0});
        return;
    case FlowControlResume:
        m_events.append({Event::Resume, answered, 0});
        return;
    default:
        return;
    }
}

QByteArray Rfc2217Session::takeData()
{
    // The buffer is left empty, so each piece is taken only once.
    return std::exchange(m_data, {});
}

QByteArray Rfc2217Session::takeReplies()
{
    return std::exchange(m_replies, {});
}

QList<Rfc2217Session::Event> Rfc2217Session::takeEvents()
{
    return std::exchange(m_events, {});
}

QByteArray Rfc2217Session::command(quint8 code, QByteArrayView value)
{
    QByteArray payload;
    // The payload is the code byte followed by the value; Telnet::subnegotiation adds the framing.
    payload.reserve(value.size() + 1);
    payload.append(char(code));
    payload.append(value.data(), value.size());
    return Telnet::subnegotiation(Telnet::COM_PORT_OPTION, payload);
}

QByteArray Rfc2217Session::command(quint8 code, quint8 value)
{
    const char byte = char(value);
    return command(code, QByteArrayView(&byte, 1));
}

QByteArray Rfc2217Session::baudRate(quint32 speed)
{
    // Most significant byte first. 115200 becomes 00 01 C2 00.
    const char bytes[] = {char(speed >> 24), char(speed >> 16), char(speed >> 8), char(speed)};
    return command(SetBaudRate, QByteArrayView(bytes, 4));
}
