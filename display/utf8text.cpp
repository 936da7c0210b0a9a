/*
 * Decodes, measures and encodes UTF-8 with strict checks. Every reader rests on scan, which tells
 * a whole sequence from a proper beginning and from a byte that begins none. An invalid byte
 * therefore always advances by one byte and is never merged with others, and decode, columns and
 * the boundary helpers agree on where characters start.
 */
#include "display/utf8text.h"

#include "display/unicodewidth.h"

#include <cstring>

namespace {

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Reads the sequence at s, of which avail bytes are there: its length when it
// is whole and well-formed (the code point in *cp), 0 when the bytes there
// are a proper beginning of one, -1 when the byte at s begins none.
int scan(const unsigned char *s, qsizetype avail, char32_t *cp)
{
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    int need;
    char32_t value;
    // The second byte's range: narrower after E0 (no overlong forms), ED (no
    // surrogates), F0 (no overlong forms) and F4 (nothing past U+10FFFF).
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return -1;
    }
    // Running out of bytes before a bad one gives 0, and a byte outside lo..hi gives -1. Example:
    // E0 80 gives -1 (overlong), while E2 82 with nothing after it gives 0.
    for (int k = 1; k <= need; ++k) {
        if (k >= avail)
            return 0;
        const unsigned char b = s[k];
        if (b < lo || b > hi)
            return -1;
        lo = 0x80;
        hi = 0xBF;
        value = (value << 6) | (b & 0x3F);
    }
    *cp = value;
    return need + 1;
}

const unsigned char *bytesOf(QByteArrayView text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

namespace Utf8 {

int Char::columns() const
{
    // Invalid bytes and C0 and C1 controls take one column, as the panes draw them as pictures or
    // hex.
    if (!valid || value < 0x20 || (value >= 0x7F && value < 0xA0))
        return 1;
    return unicodeColumns(value);
}

Char decodeAt(QByteArrayView text, qsizetype pos)
{
    const unsigned char *s = bytesOf(text) + pos;
    char32_t cp = 0;
    const int length = scan(s, text.size() - pos, &cp);
    if (length > 0)
        return {cp, length, true};
    // A byte that begins no whole sequence, including one cut off at the end, becomes one invalid
    // character holding that byte's value.
    return {char32_t(s[0]), 1, false};
}

QList<Char> decode(QByteArrayView text)
{
    QList<Char> out;
    for (qsizetype pos = 0; pos < text.size();) {
        const Char c = decodeAt(text, pos);
        out.append(c);
        pos += c.length;
    }
    return out;
}

qsizetype incompleteTail(QByteArrayView text)
{
    const unsigned char *s = bytesOf(text);
    const qsizetype n = text.size();
    // Looks back at most three bytes for the lead byte; the tail counts only if scan finds a
    // sequence cut off by the end. Example: text ending E2 82 gives 2, and text ending in ASCII
    // gives 0.
    for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
        if (isContinuation(s[n - k]))
            continue;
        char32_t cp;
        return scan(s + n - k, k, &cp) == 0 ? k : 0;
    }
    return 0;
}

qsizetype boundaryAtOrAfter(QByteArrayView text, qsizetype pos)
{
    const unsigned char *s = bytesOf(text);
    const qsizetype n = text.size();
    // A position at either end, or already on a non-continuation byte, is returned clamped to
    // 0..n.
    if (pos <= 0 || pos >= n || !isContinuation(s[pos]))
        return qBound<qsizetype>(0, pos, n);
    for (qsizetype k = 1; k <= 3 && pos - k >= 0; ++k) {
        if (isContinuation(s[pos - k]))
            continue;
        char32_t cp;
        const int length = scan(s + pos - k, n - pos + k, &cp);
        // When a whole sequence starting before pos reaches past it, pos moves to that sequence's
        // end; otherwise pos is already a boundary, because the bytes there are invalid ones.
        return length > k ? pos - k + length : pos;
    }
    return pos;
}

qsizetype startBefore(QByteArrayView text, qsizetype pos)
{
    const unsigned char *s = bytesOf(text);
    const qsizetype n = text.size();
    pos = qBound<qsizetype>(0, pos, n);
    if (pos == 0)
        return 0;
    // Looks up to four bytes back. The sequence found counts only if it ends exactly at pos;
    // otherwise the byte just before pos is a character of its own.
    for (qsizetype k = 1; k <= 4 && pos - k >= 0; ++k) {
        if (isContinuation(s[pos - k]) && k < 4)
            continue;
        char32_t cp;
        return scan(s + pos - k, n - pos + k, &cp) == k ? pos - k : pos - 1;
    }
    return pos - 1;
}

qsizetype columns(QByteArrayView text)
{
    const unsigned char *s = bytesOf(text);
    const qsizetype n = text.size();
    qsizetype total = 0;
    qsizetype pos = 0;
    while (pos < n) {
        // Plain ASCII, eight bytes at a time: one column each.
        while (pos + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + pos, 8);
            if (word & 0x8080808080808080ULL)
                break;
            pos += 8;
            total += 8;
        }
        if (pos >= n)
            break;
        if (!mayLead(s[pos])) {
            ++pos;
            ++total;
            continue;
        }
        char32_t cp;
        const int length = scan(s + pos, n - pos, &cp);
        // A byte that fails to scan counts as one column, since it shows as hex.
        if (length <= 0) {
            ++pos;
            ++total;
            continue;
        }
        total += Char{cp, length, true}.columns();
        pos += length;
    }
    return total;
}

QByteArray encode(char32_t cp)
{
    QByteArray out;
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Surrogates, and code points past U+10FFFF, encode to no bytes.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return out;
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
    return out;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(encode(QChar::surrogateToUcs4(c, text.at(i + 1))));
            ++i;
        } else {
            // An unpaired surrogate reaches encode(char32_t) and so adds no bytes.
            out.append(encode(char32_t(c.unicode())));
        }
    }
    return out;
}

} // namespace Utf8
