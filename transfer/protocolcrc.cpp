/*
 * Computes the protocols' CRC-16, CRC-32 and byte checksum from lookup tables built at compile
 * time. The CRC-16 works a byte at a time, top bit first. The reflected CRC-32 folds each
 * eight-byte block through eight slice tables and uses the single table for the tail. The
 * single-byte overloads do one step of the data loops, so mixing them gives the same result.
 */
#include "transfer/protocolcrc.h"

#include <array>

namespace {

constexpr std::array<quint16, 256> makeCrc16Table()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // The index byte sits in the high half, because this CRC takes bits from the top.
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<quint32, 256> makeCrc32Table()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

// Slice k gives the CRC-32 of a byte followed by k zero bytes, so eight
// bytes are folded in with eight look-ups instead of eight steps in a row.
constexpr std::array<std::array<quint32, 256>, 8> makeCrc32Slices()
{
    std::array<std::array<quint32, 256>, 8> slices{};
    slices[0] = makeCrc32Table();
    for (size_t k = 1; k < 8; ++k) {
        for (size_t i = 0; i < 256; ++i)
            slices[k][i] = (slices[k - 1][i] >> 8) ^ slices[0][slices[k - 1][i] & 0xFF];
    }
    return slices;
}

constexpr std::array<quint16, 256> crc16Table = makeCrc16Table();
constexpr std::array<std::array<quint32, 256>, 8> crc32Slices = makeCrc32Slices();
constexpr const std::array<quint32, 256> &crc32Table = crc32Slices[0];

quint32 littleEndian32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

quint16 ProtocolCrc::crc16(quint8 byte, quint16 crc)
{
    return quint16((crc << 8) ^ crc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

quint16 ProtocolCrc::crc16(QByteArrayView data, quint16 crc)
{
    for (char c : data)
        crc = quint16((crc << 8) ^ crc16Table[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

quint32 ProtocolCrc::crc32Update(quint8 byte, quint32 running)
{
    return crc32Table[(running ^ byte) & 0xFF] ^ (running >> 8);
}

quint32 ProtocolCrc::crc32Update(QByteArrayView data, quint32 running)
{
    const uchar *p = reinterpret_cast<const uchar *>(data.data());
    qsizetype left = data.size();
    const auto &t = crc32Slices;
    for (; left >= 8; left -= 8, p += 8) {
        // The running value is mixed only into the first four bytes; the next four go into the
        // tables as they are. The oldest byte still has seven bytes after it, hence t[7].
        const quint32 low = running ^ littleEndian32(p);
        const quint32 high = littleEndian32(p + 4);
        running = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
                  ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; left > 0; --left, ++p)
        running = crc32Table[(running ^ *p) & 0xFF] ^ (running >> 8);
    return running;
}

quint8 ProtocolCrc::checksum(QByteArrayView data)
{
    quint8 sum = 0;
    // The cast wraps the sum modulo 256: bytes 0xFF and 0x02 sum to 0x01.
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}
