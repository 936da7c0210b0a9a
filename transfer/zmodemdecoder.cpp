/*
 * Decodes ZMODEM frames byte by byte, with state kept across calls to feed(). Hunt, Pad and Zdle
 * find a frame start; startHeader() chooses hex digits or ZDLE-decoded binary bytes, headerByte()
 * counts them down, and finishHeader() checks the CRC, calls the handler and either returns to
 * Hunt or opens a data subpacket. In Data, bytes gather under a running CRC until a ZDLE frame end
 * and its CRC bytes, and dataEnd() checks them and stays in Data for ZCRCG and ZCRCQ. Every
 * failure goes through fail(), which returns to Hunt, and five ZDLE (CAN) bytes in a row abort in
 * any state.
 */
#include "transfer/zmodemdecoder.h"

#include "transfer/protocolcrc.h"

using namespace Zmodem;

namespace {

int hexValue(quint8 c)
{
    // Both cases of hex digit are taken; -1 marks anything else.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isFlowControl(quint8 c)
{
    // The high bit is ignored, so XON and XOFF with parity set count too.
    return (c & 0x7F) == XON || (c & 0x7F) == XOFF;
}

bool isFrameEnd(quint8 c)
{
    return c == quint8(ZCRCE) || c == quint8(ZCRCG) || c == quint8(ZCRCQ) || c == quint8(ZCRCW);
}

} // namespace

std::array<bool, 256> ZmodemDecoder::makeSpecial(bool controlsEscaped)
{
    std::array<bool, 256> special{};
    for (int c = 0; c < 256; ++c)
        special[size_t(c)] = c == ZDLE || isFlowControl(quint8(c)) || (controlsEscaped && !(c & 0x60));
    return special;
}

void ZmodemDecoder::setControlsEscaped(bool on)
{
    m_controlsEscaped = on;
    // Rebuilt so the fast path drops the same bytes that isNoise() does.
    m_special = makeSpecial(on);
}

bool ZmodemDecoder::isNoise(quint8 c) const
{
    return isFlowControl(c) || (m_controlsEscaped && !(c & 0x60));
}

void ZmodemDecoder::fail(const QString &why, Handler &handler)
{
    // State is reset before the handler is told, so the handler finds the decoder already hunting.
    m_state = State::Hunt;
    m_escape = false;
    handler.damaged(why);
}

// ZDLE decoding inside binary headers and data. Returns true with *value
// set for a data byte; false for a byte that was consumed (an escape, noise,
// a frame end, a failure).
bool ZmodemDecoder::decode(quint8 c, quint8 *value, Handler &handler)
{
    if (!m_escape) {
        if (c == quint8(ZDLE)) {
            m_escape = true;
            m_escapeCans = 0;
            return false;
        }
        if (isNoise(c))
            return false;
        *value = c;
        return true;
    }
    // After ZDLE.
    if (c == quint8(ZDLE) && m_escapeCans < 3) {
        // Up to three more ZDLE after the first are absorbed with the escape still open, while
        // feed() counts the whole run toward the abort at five.
        ++m_escapeCans;
        return false;
    }
    // Noise between ZDLE and its byte is dropped without closing the escape.
    if (isNoise(c))
        return false;
    m_escape = false;
    if (c == quint8(ZRUB0)) {
        *value = 0x7F;
        return true;
    }
    if (c == quint8(ZRUB1)) {
        *value = 0xFF;
        return true;
    }
    // A frame end is valid only in Data before any other end; the end byte itself joins the data
    // CRC, and m_crc is emptied to collect the CRC bytes that follow.
    if (isFrameEnd(c)) {
        if (m_state != State::Data || m_end) {
            fail(QStringLiteral("Frame end in the wrong place"), handler);
            return false;
        }
        m_end = char(c);
        m_crc.clear();
        if (m_dataCrc32)
            m_running32 = ProtocolCrc::crc32Update(c, m_running32);
        else
            m_running16 = ProtocolCrc::crc16(c, m_running16);
        return false;
    }
    // Any other escaped byte must have bit 6 set and bit 5 clear; XOR 0x40 restores it, so ZDLE
    // 'M' (0x4D) gives 0x0D.
    if ((c & 0x60) == 0x40) {
        *value = c ^ 0x40;
        return true;
    }
    fail(QStringLiteral("Bad escape sequence"), handler);
    return false;
}

void ZmodemDecoder::startHeader(char kind, Handler &handler)
{
    Q_UNUSED(handler);
    m_kind = kind;
    m_variable = kind == ZVBIN || kind == ZVHEX || kind == ZVBIN32;
    m_headerBytes.clear();
    m_hexHigh = -1;
    m_escape = false;
    const bool hex = kind == ZHEX || kind == ZVHEX;
    // Only the binary32 forms carry a 4-byte CRC; both hex forms use CRC-16.
    const int crcLength = (kind == ZBIN32 || kind == ZVBIN32) ? 4 : 2;
    // A fixed header needs type, four bytes and CRC, 7 bytes with CRC-16 or 9 with CRC-32; a
    // variable form first needs only its length byte.
    m_need = m_variable ? 1 : 1 + 4 + crcLength;
    m_state = hex ? State::HexDigits : m_variable ? State::BinLength : State::BinBytes;
}

void ZmodemDecoder::headerByte(quint8 value, Handler &handler)
{
    m_headerBytes.append(char(value));
    if (m_variable && m_headerBytes.size() == 1) {
        if (value > maxHeaderLength) {
            fail(QStringLiteral("Header too long"), handler);
            return;
        }
        const int crcLength = m_kind == ZVBIN32 ? 4 : 2;
        // Counts the bytes still to come after the length byte: length 4 with ZVBIN gives 1 + 4 +
        // 2 = 7, as for a fixed header.
        m_need = 1 + value + crcLength;
        if (m_state == State::BinLength)
            m_state = State::BinBytes;
        return;
    }
    if (--m_need == 0)
        finishHeader(handler);
}

void ZmodemDecoder::finishHeader(Handler &handler)
{
    const QByteArrayView all(m_headerBytes);
    // The length byte of a variable form is left out of the CRC.
    const QByteArrayView body = m_variable ? all.sliced(1) : all;
    const bool crc32 = m_kind == ZBIN32 || m_kind == ZVBIN32;
    const qsizetype crcLength = crc32 ? 4 : 2;
    const QByteArrayView typeAndData = body.first(body.size() - crcLength);
    const QByteArrayView crc = body.sliced(body.size() - crcLength);
    bool good;
    if (crc32) {
        const quint32 value = ProtocolCrc::crc32(typeAndData);
        // The CRC-32 is sent low byte first, the CRC-16 high byte first.
        good = quint8(crc[0]) == quint8(value) && quint8(crc[1]) == quint8(value >> 8)
               && quint8(crc[2]) == quint8(value >> 16) && quint8(crc[3]) == quint8(value >> 24);
    } else {
        const quint16 value = ProtocolCrc::crc16(typeAndData);
        good = quint8(crc[0]) == quint8(value >> 8) && quint8(crc[1]) == quint8(value);
    }
    if (!good) {
        fail(QStringLiteral("Bad CRC in a header"), handler);
        return;
    }
    Header h;
    h.type = quint8(typeAndData[0]);
    // At most four bytes after the type are kept; a longer variable header loses the rest, a
    // shorter one leaves Header's own values.
    for (qsizetype i = 1; i < typeAndData.size() && i <= 4; ++i)
        h.bytes[size_t(i - 1)] = quint8(typeAndData[i]);
    const bool hex = m_kind == ZHEX || m_kind == ZVHEX;
    h.encoding = hex ? Header::Encoding::Hex : crc32 ? Header::Encoding::Bin32 : Header::Encoding::Bin16;
    State next = State::Hunt;
    // The data state is set before the handler runs, so a handler that calls resync() cancels the
    // subpacket.
    if (carriesData(h.type)) {
        next = State::Data;
        // Data after a hex header is checked with CRC-16.
        m_dataCrc32 = crc32;
        m_data.clear();
        m_end = 0;
        m_escape = false;
        m_running32 = 0xFFFFFFFFu;
        m_running16 = 0;
    }
    if (hex) {
        m_afterTail = next;
        m_state = State::HexTail;
    } else {
        m_state = next;
    }
    handler.header(h);
}

void ZmodemDecoder::dataEnd(Handler &handler)
{
    bool good;
    if (m_dataCrc32) {
        // The running CRC-32 starts at 0xFFFFFFFF and is complemented before the compare.
        const quint32 value = ~m_running32;
        good = quint8(m_crc[0]) == quint8(value) && quint8(m_crc[1]) == quint8(value >> 8)
               && quint8(m_crc[2]) == quint8(value >> 16) && quint8(m_crc[3]) == quint8(value >> 24);
    } else {
        good = quint8(m_crc[0]) == quint8(m_running16 >> 8) && quint8(m_crc[1]) == quint8(m_running16);
    }
    if (!good) {
        fail(QStringLiteral("Bad CRC in a data subpacket"), handler);
        return;
    }
    const char end = m_end;
    // The subpacket is copied and the state reset before the handler is called, so the handler
    // finds the decoder ready for what follows.
    const QByteArray data = m_data;
    m_data.clear();
    m_end = 0;
    m_running32 = 0xFFFFFFFFu;
    m_running16 = 0;
    m_state = (end == ZCRCG || end == ZCRCQ) ? State::Data : State::Hunt;
    handler.data(data, end);
}

void ZmodemDecoder::feed(QByteArrayView bytes, Handler &handler)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        // The fast path runs only inside subpacket data, not in an escape and not among the CRC
        // bytes.
        if (m_state == State::Data && !m_end && !m_escape) {
            // Most of a subpacket needs no decoding: take it at once.
            const char *q = p;
            // Capped at one past maxSubpacket, so an overlong subpacket fails as soon as it passes
            // the limit.
            const qsizetype room = maxSubpacket + 1 - m_data.size();
            while (q < end && q - p < room && !m_special[quint8(*q)])
                ++q;
            if (q > p) {
                const QByteArrayView run(p, q - p);
                m_data.append(run);
                if (m_dataCrc32)
                    m_running32 = ProtocolCrc::crc32Update(run, m_running32);
                else
                    m_running16 = ProtocolCrc::crc16(run, m_running16);
                m_cans = 0;
                p = q;
                if (m_data.size() > maxSubpacket)
                    fail(QStringLiteral("Data subpacket too long"), handler);
                continue;
            }
        }
        const quint8 c = quint8(*p++);
        if (c == quint8(ZDLE)) {
            // ZDLE is counted in every state, even inside data, so five in a row abort whatever
            // was under way.
            if (++m_cans >= 5) {
                m_cans = 0;
                m_state = State::Hunt;
                m_escape = false;
                handler.aborted();
                continue;
            }
        } else {
            m_cans = 0;
        }
        const quint8 c7 = c & 0x7F;
        switch (m_state) {
        case State::Hunt:
            if (c7 == quint8(ZPAD)) {
                m_state = State::Pad;
            } else if (!isFlowControl(c)) {
                // Flow control is dropped without counting as skipped.
                ++m_skipped;
                handler.skipped(char(c));
            }
            break;
        case State::Pad:
            if (c7 == quint8(ZDLE))
                m_state = State::Zdle;
            else if (c7 != quint8(ZPAD) && !isNoise(c))
                m_state = State::Hunt;
            break;
        case State::Zdle:
            if (c7 == quint8(ZBIN) || c7 == quint8(ZHEX) || c7 == quint8(ZBIN32) || c7 == quint8(ZVBIN)
                || c7 == quint8(ZVHEX) || c7 == quint8(ZVBIN32))
                startHeader(char(c7), handler);
            else if (c7 != quint8(ZDLE) && !isNoise(c))
                m_state = State::Hunt;
            break;
        case State::HexDigits: {
            if (isNoise(c))
                break;
            const int digit = hexValue(c7);
            if (digit < 0) {
                fail(QStringLiteral("Bad hex header"), handler);
                break;
            }
            if (m_hexHigh < 0) {
                m_hexHigh = digit;
            } else {
                const quint8 value = quint8(m_hexHigh << 4 | digit);
                m_hexHigh = -1;
                headerByte(value, handler);
            }
            break;
        }
        case State::HexTail:
        case State::HexTailLf:
            // The CR is optional; an LF with or without the high bit ends the tail.
            if (m_state == State::HexTail && c7 == '\r') {
                m_state = State::HexTailLf;
                break;
            }
            if (c7 == '\n') {
                m_state = m_afterTail;
                break;
            }
            // Noise is dropped, but ZDLE is not, since it may begin the next frame.
            if (isNoise(c) && c != quint8(ZDLE))
                break;
            m_state = m_afterTail;
            --p;   // not part of the tail: read it again in the next state
            // The ZDLE was already counted toward the abort and will be counted again on the
            // reread.
            if (c == quint8(ZDLE))
                --m_cans;
            break;
        case State::BinLength:
        case State::BinBytes: {
            quint8 value = 0;
            if (decode(c, &value, handler))
                headerByte(value, handler);
            break;
        }
        case State::Data: {
            quint8 value = 0;
            // hadEnd tells data bytes from CRC bytes, since decode() may set m_end for this very
            // byte and return false.
            const bool hadEnd = m_end;
            if (!decode(c, &value, handler))
                break;
            if (!hadEnd) {
                m_data.append(char(value));
                if (m_dataCrc32)
                    m_running32 = ProtocolCrc::crc32Update(value, m_running32);
                else
                    m_running16 = ProtocolCrc::crc16(value, m_running16);
                if (m_data.size() > maxSubpacket)
                    fail(QStringLiteral("Data subpacket too long"), handler);
                break;
            }
            m_crc.append(char(value));
            if (m_crc.size() == (m_dataCrc32 ? 4 : 2))
                dataEnd(handler);
            break;
        }
        }
    }
}
