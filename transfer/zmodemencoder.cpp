/*
 * Writes ZMODEM hex headers, binary headers and data subpackets, ZDLE-escaping bytes by a
 * 256-entry table that setEscapeControls() rebuilds. m_last holds the last byte written, so that a
 * CR is escaped only after '@'; binaryHeader() and subpacket() set it where a new sequence begins.
 */
#include "transfer/zmodemencoder.h"

#include "transfer/protocolcrc.h"

using namespace Zmodem;

std::array<quint8, 256> ZmodemEncoder::makeTable(bool escapeControls)
{
    std::array<quint8, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c & 0x60)
            continue;   // not a control character, with or without the high bit
        switch (c & 0x7F) {
        case ZDLE:
        case 0x10:
        case XON:
        case XOFF:
            // Kind 1 is always escaped: ZDLE, 0x10 and flow control, with either high bit.
            table[size_t(c)] = 1;
            break;
        case '\r':
            // Kind 2, CR, is escaped only after '@', unless all controls are escaped.
            table[size_t(c)] = escapeControls ? 1 : 2;
            break;
        default:
            table[size_t(c)] = escapeControls ? 1 : 0;
        }
    }
    return table;
}

void ZmodemEncoder::setEscapeControls(bool on)
{
    m_escapeControls = on;
    m_table = makeTable(on);
}

QByteArray ZmodemEncoder::hexHeader(const Header &header)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(24);
    out.append("**\x18" "B");
    auto hex = [&out](quint8 b) {
        out.append(digits[b >> 4]);
        out.append(digits[b & 0xF]);
    };
    // The CRC-16 covers the type and four bytes and goes out high byte first as two more hex
    // pairs.
    quint16 crc = ProtocolCrc::crc16(header.type, 0);
    hex(header.type);
    for (quint8 b : header.bytes) {
        hex(b);
        crc = ProtocolCrc::crc16(b, crc);
    }
    hex(quint8(crc >> 8));
    hex(quint8(crc));
    out.append('\r');
    // The LF goes out with its high bit set.
    out.append(char(0x8A));
    // XON follows every hex header except ZACK and ZFIN.
    if (header.type != ZACK && header.type != ZFIN)
        out.append(XON);
    return out;
}

void ZmodemEncoder::escapeByte(QByteArray &out, quint8 c)
{
    const quint8 kind = m_table[c];
    if (kind == 1 || (kind == 2 && (m_last & 0x7F) == '@')) {
        out.append(ZDLE);
        // An escape sends ZDLE and the byte XOR 0x40, so XON 0x11 becomes ZDLE 0x51; m_last keeps
        // the byte as sent.
        c ^= 0x40;
    }
    out.append(char(c));
    m_last = c;
}

void ZmodemEncoder::escape(QByteArray &out, QByteArrayView data)
{
    const char *p = data.data();
    const char *end = p + data.size();
    while (p < end) {
        // Copy the run that needs no escape at once.
        const char *q = p;
        while (q < end && m_table[quint8(*q)] == 0)
            ++q;
        if (q > p) {
            out.append(p, q - p);
            m_last = quint8(q[-1]);
            p = q;
        }
        if (p < end)
            escapeByte(out, quint8(*p++));
    }
}

void ZmodemEncoder::binaryHeader(QByteArray &out, const Header &header, bool crc32)
{
    out.append(ZPAD);
    out.append(ZDLE);
    out.append(crc32 ? ZBIN32 : ZBIN);
    // Reset so that an earlier '@' cannot force an escape here.
    m_last = 0;
    escapeByte(out, header.type);
    for (quint8 b : header.bytes)
        escapeByte(out, b);
    if (crc32) {
        quint32 crc = ProtocolCrc::crc32Update(header.type, 0xFFFFFFFFu);
        for (quint8 b : header.bytes)
            crc = ProtocolCrc::crc32Update(b, crc);
        crc = ~crc;
        // The CRC-32 goes low byte first, each byte escaped.
        for (int i = 0; i < 4; ++i)
            escapeByte(out, quint8(crc >> (8 * i)));
    } else {
        quint16 crc = ProtocolCrc::crc16(header.type, 0);
        for (quint8 b : header.bytes)
            crc = ProtocolCrc::crc16(b, crc);
        escapeByte(out, quint8(crc >> 8));
        escapeByte(out, quint8(crc));
    }
}

void ZmodemEncoder::subpacket(QByteArray &out, QByteArrayView data, char end, bool crc32)
{
    // Reserves room for the data, one escape in sixteen bytes and the trailer.
    out.reserve(out.size() + data.size() + data.size() / 16 + 16);
    escape(out, data);
    out.append(ZDLE);
    out.append(end);
    m_last = quint8(end);
    if (crc32) {
        quint32 crc = ProtocolCrc::crc32Update(data, 0xFFFFFFFFu);
        // The end byte is part of the CRC, as the decoder checks it.
        crc = ~ProtocolCrc::crc32Update(quint8(end), crc);
        for (int i = 0; i < 4; ++i)
            escapeByte(out, quint8(crc >> (8 * i)));
    } else {
        quint16 crc = ProtocolCrc::crc16(data, 0);
        crc = ProtocolCrc::crc16(quint8(end), crc);
        escapeByte(out, quint8(crc >> 8));
        escapeByte(out, quint8(crc));
    }
    if (end == ZCRCW)
        out.append(XON);
}
