/*
 * Encodes outgoing telnet data and commands, and decodes an incoming stream with a byte-by-byte
 * state machine whose state carries across feed() calls. encodeData() escapes IAC as IAC IAC and,
 * when not binary, CR as CR NUL. dataBytesIn() maps a count of written wire bytes back to data
 * bytes for a partial write. The decoder hands each command to the callback as soon as its last
 * byte arrives, so setPeerBinary() called there governs the very next byte.
 */
#include "serial/telnetcodec.h"

#include <cstring>
#include <utility>

QByteArray Telnet::encodeData(QByteArrayView data, bool binary)
{
    QByteArray out;
    // The reserve guesses about one escape per 64 bytes plus a little; more escapes only make the
    // array grow.
    out.reserve(data.size() + data.size() / 64 + 4);
    const char *p = data.data();
    const char *end = p + data.size();
    while (p < end) {
        // Copy the run up to the next byte that needs a second one.
        const char *q = p;
        // For example, "A\rB" not in binary becomes "A\r\0B", and a 0xFF becomes 0xFF 0xFF in
        // either mode.
        while (q < end && quint8(*q) != IAC && (binary || *q != '\r'))
            ++q;
        out.append(p, q - p);
        if (q == end)
            break;
        out.append(*q);
        out.append(quint8(*q) == IAC ? char(IAC) : '\0');
        p = q + 1;
    }
    return out;
}

// Adds up each byte's encoded length in turn. Example, binary, data "A\xFFB": with wireBytes 2, A
// brings the count to 1 and 0xFF to 3, which exceeds 2, so the result is 2 and *rest holds IAC.
// With wireBytes 3, the count reaches exactly 3 and the next turn returns 2 with *rest empty.
qsizetype Telnet::dataBytesIn(QByteArrayView data, bool binary, qsizetype wireBytes, QByteArray *rest)
{
    rest->clear();
    qsizetype wire = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The check comes before counting, so a write that ends exactly on a byte boundary stops
        // there with no rest.
        if (wire >= wireBytes)
            return i;
        const char c = data[i];
        const bool doubled = quint8(c) == IAC || (!binary && c == '\r');
        wire += doubled ? 2 : 1;
        if (wire > wireBytes) {
            rest->append(quint8(c) == IAC ? char(IAC) : '\0');
            return i + 1;
        }
    }
    return data.size();
}

QByteArray Telnet::negotiation(quint8 verb, quint8 option)
{
    const char bytes[] = {char(IAC), char(verb), char(option)};
    return QByteArray(bytes, 3);
}

QByteArray Telnet::subnegotiation(quint8 option, QByteArrayView payload)
{
    QByteArray out;
    // Six covers IAC SB option IAC SE with one spare byte; doubled IACs only make the array grow.
    out.reserve(payload.size() + 6);
    out.append(char(IAC));
    out.append(char(SB));
    out.append(char(option));
    for (char c : payload) {
        out.append(c);
        // Doubling keeps a payload 0xFF from being read by the decoder as the start of IAC SE.
        if (quint8(c) == IAC)
            out.append(c);
    }
    out.append(char(IAC));
    out.append(char(SE));
    return out;
}

void TelnetDecoder::feed(QByteArrayView bytes, QByteArray *data, QList<Command> *commands)
{
    feed(bytes, data, [commands](const Command &c) { commands->append(c); });
}

void TelnetDecoder::feed(QByteArrayView bytes, QByteArray *data, const std::function<void(const Command &)> &onCommand)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        const quint8 byte = quint8(*p);
        switch (m_state) {
        case State::Data: {
            // In binary, CR NUL is not special, so the whole run up to the next IAC is copied.
            // m_afterCr is cleared so that a CR seen before the switch cannot drop a later NUL.
            if (m_peerBinary) {
                // Most of a binary stream is plain data: take it up to the next IAC at once.
                const void *iac = std::memchr(p, Telnet::IAC, size_t(end - p));
                const char *stop = iac ? static_cast<const char *>(iac) : end;
                data->append(p, stop - p);
                p = stop;
                if (p < end) {
                    m_state = State::Iac;
                    ++p;
                }
                m_afterCr = false;
                continue;
            }
            if (byte == Telnet::IAC) {
                m_state = State::Iac;
            } else {
                // Only a NUL right after CR is dropped: "\r\0x" gives "\rx", while a NUL elsewhere
                // is kept.
                if (!(m_afterCr && byte == 0))
                    data->append(char(byte));
                m_afterCr = byte == '\r';
            }
            break;
        }
        case State::Iac:
            // IAC IAC yields one data byte 0xFF and clears m_afterCr, so a NUL after it is kept.
            if (byte == Telnet::IAC) {
                data->append(char(byte));
                m_afterCr = false;
                m_state = State::Data;
            } else {
                command(byte, onCommand);
            }
            break;
        case State::Option:
            m_state = State::Data;
            onCommand({m_verb, byte, {}});
            break;
        case State::SbOption:
            m_sb = {Telnet::SB, byte, {}};
            m_state = State::SbData;
            break;
        case State::SbData:
            // Past maxPayload the bytes are dropped, but the state still waits for IAC SE, so the
            // rest of the subnegotiation is skipped rather than taken as data.
            if (byte == Telnet::IAC)
                m_state = State::SbIac;
            else if (m_sb.payload.size() < maxPayload)
                m_sb.payload.append(char(byte));
            break;
        case State::SbIac:
            if (byte == Telnet::IAC) {
                if (m_sb.payload.size() < maxPayload)
                    m_sb.payload.append(char(byte));
                m_state = State::SbData;
            } else if (byte == Telnet::SE) {
                m_state = State::Data;
                // std::exchange hands over the finished command and leaves m_sb empty for the next
                // one.
                onCommand(std::exchange(m_sb, {}));
            } else {
                // A command inside a subnegotiation ends it unfinished; the
                // command itself still counts.
                m_sb = {};
                command(byte, onCommand);
            }
            break;
        }
        ++p;
    }
}

// The byte after an IAC that is not a second IAC.
void TelnetDecoder::command(quint8 byte, const std::function<void(const Command &)> &onCommand)
{
    switch (byte) {
    case Telnet::WILL:
    case Telnet::WONT:
    case Telnet::DO:
    case Telnet::DONT:
        m_verb = byte;
        m_state = State::Option;
        return;
    case Telnet::SB:
        m_state = State::SbOption;
        return;
    case Telnet::SE:
        // An end without a start: nothing to end.
        break;
    default:
        m_state = State::Data;
        // Bytes 241 to 249 (NOP, GA and the like) are reported as one-byte commands. A byte below
        // SE after IAC is ignored, and decoding returns to data.
        if (byte > Telnet::SE)
            onCommand({byte, 0, {}});
        return;
    }
    // A lone SE returns to data and reports nothing.
    m_state = State::Data;
}
