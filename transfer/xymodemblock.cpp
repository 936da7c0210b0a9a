/*
 * Builds XMODEM and YMODEM blocks for the line: block wraps data in the start byte, number,
 * complement and check value, and headerData prepares the block 0 payload from a file's offer.
 */
#include "transfer/xymodemblock.h"

#include "transfer/fileoffer.h"
#include "transfer/protocolcrc.h"

QByteArray Xymodem::block(quint8 number, QByteArrayView data, int size, bool crc)
{
    QByteArray out;
    out.reserve(size + 5);
    out.append(size == longBlock ? STX : SOH);
    out.append(char(number));
    out.append(char(quint8(~number)));
    // Data longer than size is cut; 100 bytes in a 128-byte block get 28 SUB bytes. The check
    // value covers only the padded payload from offset 3.
    const qsizetype used = qMin<qsizetype>(data.size(), size);
    out.append(data.first(used));
    out.append(size - used, SUB);
    const QByteArrayView payload = QByteArrayView(out).sliced(3, size);
    if (crc) {
        const quint16 value = ProtocolCrc::crc16(payload);
        out.append(char(value >> 8));
        out.append(char(value & 0xFF));
    } else {
        out.append(char(ProtocolCrc::checksum(payload)));
    }
    return out;
}

QByteArray Xymodem::headerData(const OutgoingFileInfo &file, int filesLeft)
{
    QByteArray data = fileOfferText(file, filesLeft);
    const int size = data.size() <= shortBlock ? shortBlock : longBlock;
    data.append(size - data.size(), '\0');
    return data;
}
