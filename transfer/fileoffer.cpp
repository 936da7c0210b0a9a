/*
 * Converts between a file's description and the NUL-terminated text that YMODEM block 0 and ZMODEM
 * ZFILE carry. parse takes the name up to the first NUL and reads size, time and mode from the
 * text before the next NUL, keeping the fields that came before the first missing or malformed
 * one. fileOfferText writes that text for an outgoing file.
 */
#include "transfer/fileoffer.h"

#include <optional>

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
    // No digits, or more than 18, gives nothing, so the value always fits a qint64.
    if (*pos == start || *pos - start > 18)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.sliced(start, *pos - start).toLongLong(&ok, base);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

FileOffer FileOffer::parse(QByteArrayView data)
{
    FileOffer offer;
    qsizetype nul = data.indexOf('\0');
    if (nul < 0)
        nul = data.size();
    offer.name = data.first(nul).toByteArray();
    QByteArrayView rest = nul < data.size() ? data.sliced(nul + 1) : QByteArrayView();
    const qsizetype end = rest.indexOf('\0');
    if (end >= 0)
        rest = rest.first(end);
    qsizetype pos = 0;
    const std::optional<qint64> size = number(rest, &pos, 10);
    if (!size)
        return offer;
    offer.size = *size;
    // A size followed by anything but a space, as in "100x", keeps the size and drops the rest.
    if (pos < rest.size() && rest[pos] != ' ')
        return offer;
    if (const std::optional<qint64> modified = number(rest, &pos, 8)) {
        offer.modified = *modified;
        if (const std::optional<qint64> mode = number(rest, &pos, 8))
            offer.mode = quint32(*mode & 0xFFFFFFFF);
    }
    return offer;
}

QByteArray fileOfferText(const OutgoingFileInfo &file, int filesLeft)
{
    QByteArray data = file.name;
    // The name is capped at 900 bytes and cut at any NUL in it, since a NUL would end the name for
    // the receiver.
    data.truncate(900);
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    data.append('\0');
    if (!data.startsWith('\0')) {
        data.append(QByteArray::number(file.size));
        data.append(' ');
        data.append(QByteArray::number(file.modified, 8));
        data.append(' ');
        data.append(QByteArray::number(file.mode, 8));
        data.append(" 0 ");
        data.append(QByteArray::number(filesLeft));
    }
    data.append('\0');
    return data;
}
