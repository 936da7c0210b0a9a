#pragma once

#include "transfer/zmodemframe.h"

#include <QByteArray>
#include <QByteArrayView>

// Writes ZMODEM frames. ZDLE, XON, XOFF and DLE (each also with the high
// bit) are always escaped, and CR after '@' (which some networks take as a
// command); with escapeControls every control character is.
class ZmodemEncoder
{
public:
    void setEscapeControls(bool on);
    bool escapesControls() const { return m_escapeControls; }

    // A hex header: "**" ZDLE 'B', the type, four bytes and the CRC-16 as
    // lower-case hex digits, then CR, LF with the high bit, and XON (except
    // after ZACK and ZFIN).
    static QByteArray hexHeader(const Zmodem::Header &header);
    // A binary header: ZPAD ZDLE, 'A' with CRC-16 or 'C' with CRC-32, then
    // the type, four bytes and the CRC, escaped.
    void binaryHeader(QByteArray &out, const Zmodem::Header &header, bool crc32);
    // A data subpacket: the bytes escaped, ZDLE and the end, and the CRC of
    // both; XON after ZCRCW.
    void subpacket(QByteArray &out, QByteArrayView data, char end, bool crc32);
    // Bytes escaped as in a subpacket.
    void escape(QByteArray &out, QByteArrayView data);

private:
    void escapeByte(QByteArray &out, quint8 c);

    bool m_escapeControls = false;
    quint8 m_last = 0;
    // 0: as it is; 1: escaped; 2: escaped after '@'.
    std::array<quint8, 256> m_table = makeTable(false);

    static std::array<quint8, 256> makeTable(bool escapeControls);
};
