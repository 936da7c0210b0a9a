#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The check values of the file transfer protocols.
namespace ProtocolCrc {

// CRC-16 as XMODEM and ZMODEM use it: polynomial 0x1021, first bit the
// highest, starting at 0, no final inversion. crc16("123456789") == 0x31C3.
quint16 crc16(QByteArrayView data, quint16 crc = 0);
quint16 crc16(quint8 byte, quint16 crc);

// CRC-32 as ZMODEM uses it (the one of Ethernet and zip): reflected
// polynomial 0xEDB88320. The running value starts at 0xFFFFFFFF and is
// inverted at the end: crc32("123456789") == 0xCBF43926.
quint32 crc32Update(QByteArrayView data, quint32 running);
quint32 crc32Update(quint8 byte, quint32 running);
inline quint32 crc32(QByteArrayView data) { return ~crc32Update(data, 0xFFFFFFFFu); }

// The XMODEM checksum: the sum of the bytes, modulo 256.
quint8 checksum(QByteArrayView data);

} // namespace ProtocolCrc
