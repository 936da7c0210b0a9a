#include "transfer/protocolcrc.h"

#include <array>

namespace {

constexpr std::array<quint16, 256> makeCrc16Table()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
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

constexpr std::array<quint16, 256> crc16Table = makeCrc16Table();
constexpr std::array<quint32, 256> crc32Table = makeCrc32Table();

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
    for (char c : data)
        running = crc32Table[(running ^ quint8(c)) & 0xFF] ^ (running >> 8);
    return running;
}

quint8 ProtocolCrc::checksum(QByteArrayView data)
{
    quint8 sum = 0;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}
