#include "transfer/xymodemblock.h"

#include "transfer/protocolcrc.h"

QByteArray Xymodem::block(quint8 number, QByteArrayView data, int size, bool crc)
{
    QByteArray out;
    out.reserve(size + 5);
    out.append(size == longBlock ? STX : SOH);
    out.append(char(number));
    out.append(char(quint8(~number)));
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
    QByteArray data = file.name;
    data.truncate(900);
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    data.append('\0');
    if (!file.name.isEmpty()) {
        data.append(QByteArray::number(file.size));
        data.append(' ');
        data.append(QByteArray::number(file.modified, 8));
        data.append(' ');
        data.append(QByteArray::number(file.mode, 8));
        data.append(" 0 ");
        data.append(QByteArray::number(filesLeft));
    }
    data.append('\0');
    const int size = data.size() <= shortBlock ? shortBlock : longBlock;
    data.append(size - data.size(), '\0');
    return data;
}

namespace {

// The next number of the given base after *pos, skipping spaces; nothing
// when there is none there.
std::optional<qint64> number(QByteArrayView text, qsizetype *pos, int base)
{
    while (*pos < text.size() && text[*pos] == ' ')
        ++*pos;
    const qsizetype start = *pos;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] < char('0' + base))
        ++*pos;
    if (*pos == start || *pos - start > 18)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.sliced(start, *pos - start).toLongLong(&ok, base);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

Xymodem::FileHeader Xymodem::parseHeader(QByteArrayView data)
{
    FileHeader header;
    qsizetype nul = data.indexOf('\0');
    if (nul < 0)
        nul = data.size();
    header.name = data.first(nul).toByteArray();
    QByteArrayView rest = nul < data.size() ? data.sliced(nul + 1) : QByteArrayView();
    const qsizetype end = rest.indexOf('\0');
    if (end >= 0)
        rest = rest.first(end);
    qsizetype pos = 0;
    const std::optional<qint64> size = number(rest, &pos, 10);
    if (!size)
        return header;
    header.size = *size;
    if (pos < rest.size() && rest[pos] != ' ')
        return header;
    if (const std::optional<qint64> modified = number(rest, &pos, 8)) {
        header.modified = *modified;
        if (const std::optional<qint64> mode = number(rest, &pos, 8))
            header.mode = quint32(*mode & 0xFFFFFFFF);
    }
    return header;
}
