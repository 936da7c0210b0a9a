/*
 * Checks and reads script bytes as UTF-8. sequenceAt decodes one sequence at an offset and rejects
 * cut-off, overlong, surrogate and out-of-range forms. firstInvalidUtf8 walks the data with it to
 * find the first bad byte. textFromBytes walks it the same way, turning valid sequences into their
 * characters and any other byte into its Latin-1 character. readScriptSource uses firstInvalidUtf8
 * to refuse a file before handing its bytes on.
 */
#include "commands/scriptsource.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The length of the valid UTF-8 sequence at i, or 0 when none starts there.
int sequenceAt(const unsigned char *p, qsizetype n, qsizetype i)
{
    const unsigned char c = p[i];
    if (c < 0x80)
        return 1;
    int more = 0;
    unsigned int min = 0, code = 0;
    // The lead byte fixes how many continuation bytes follow and the smallest code point that form
    // may carry: C0 80 decodes to 0, below the minimum 0x80, so it is rejected as overlong.
    if ((c & 0xe0) == 0xc0) {
        more = 1, min = 0x80, code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        more = 2, min = 0x800, code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        more = 3, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    for (int k = 1; k <= more; ++k) {
        // A sequence cut short by the end of the data fails like a wrong continuation byte, so a
        // lone 0xE2 as the last byte gives 0.
        if (i + k >= n || (p[i + k] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i + k] & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if (code < min || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return more + 1;
}

} // namespace

qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = sequenceAt(p, bytes.size(), i);
        if (length == 0)
            return i;
        i += length;
    }
    return -1;
}

QString textFromBytes(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = sequenceAt(p, bytes.size(), i);
        // Length 1 is ASCII and 0 is a byte outside any valid sequence; both become the QChar of
        // the byte value, so a lone 0xE9 becomes é.
        if (length <= 1) {
            out.append(QChar(p[i]));
            ++i;
        } else {
            out.append(QString::fromUtf8(bytes.sliced(i, length)));
            i += length;
        }
    }
    return out;
}

Result readScriptSource(const QString &path, QByteArray *source)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Result::failure(QStringLiteral("The script %1 does not exist.").arg(path));
    if (info.isDir())
        return Result::failure(QStringLiteral("%1 is a folder, not a script.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("The script %1 cannot be read: %2.").arg(path, file.errorString()));
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result::failure(QStringLiteral("The script %1 cannot be read: %2.").arg(path, file.errorString()));
    if (const qsizetype bad = firstInvalidUtf8(text); bad >= 0) {
        const qsizetype line = text.left(bad).count('\n') + 1;
        return Result::failure(QStringLiteral("The script %1 is not UTF-8 text: line %2 holds a byte (0x%3) that "
                                              "UTF-8 does not allow there. Save it as UTF-8.")
                                   .arg(path)
                                   .arg(line)
                                   .arg(uchar(text.at(bad)), 2, 16, QLatin1Char('0')));
    }
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    // This runs after the byte-order mark is dropped, so a "#" right behind a mark is caught too.
    if (text.startsWith('#'))
        text.prepend("--");
    *source = text;
    return Result::success();
}
