/*
 * Maps pane bytes to the characters the panes show, and back. In byte mode each byte is one
 * visible character: control codes and DEL become picture characters, 0x80-0x9F follow the table,
 * the soft hyphen becomes a hyphen, and other bytes keep their own code. CR LF becomes one
 * newline, and the reverse direction turns every newline back into CR LF. byteOf undoes glyph. The
 * UTF-8 forms decode whole characters and keep the same pictures for control codes.
 */
#include "display/panecharacters.h"

#include "display/utf8text.h"

#include <array>

namespace {

// Windows-1252 in 0x80-0x9F; the five codes it leaves unused keep their own.
constexpr std::array<char16_t, 32> high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t controlPictures = 0x2400;
// The soft hyphen would show only where a line wraps.
constexpr unsigned char softHyphen = 0xAD;
constexpr char16_t hyphen = 0x2010;
constexpr char16_t deletePicture = 0x2421;

QChar glyph(unsigned char c)
{
    if (c < 0x20)
        return QChar(char16_t(controlPictures + c));
    if (c == 0x7F)
        return QChar(deletePicture);
    if (c >= 0x80 && c < 0xA0)
        return QChar(high[c - 0x80]);
    if (c == softHyphen)
        return QChar(hyphen);
    return QChar(char16_t(c));
}

} // namespace

namespace PaneCharacters {

QChar glyphOf(unsigned char byte)
{
    return glyph(byte);
}

QString toDisplay(QByteArrayView text)
{
    // One QChar per byte is the most needed. Each CR LF pair writes only one, so the string is
    // truncated afterwards.
    QString out(text.size(), Qt::Uninitialized);
    QChar *o = out.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only a full CR LF pair becomes a newline; a lone CR or LF shows its picture.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            *o++ = QLatin1Char('\n');
            ++i;
        } else {
            *o++ = glyph(c);
        }
    }
    out.truncate(o - out.constData());
    return out;
}

int byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    if (u >= controlPictures && u < controlPictures + 0x20)
        return u - controlPictures;
    if (u == deletePicture)
        return 0x7F;
    if (u == hyphen)
        return softHyphen;
    // Any remaining code in 0x80-0x9F maps to itself, as the unused table entries do.
    if (u < 0xA0)
        return u;
    for (int i = 0; i < int(high.size()); ++i)
        if (high[i] == u)
            return 0x80 + i;
    // No byte shows as this character; fromDisplay writes '?' for it.
    return -1;
}

QByteArray fromDisplay(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out.append("\r\n", 2);
            continue;
        }
        const int b = byteOf(c);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

char32_t shownCodePoint(char32_t value, bool valid)
{
    // Undecodable bytes show as the replacement character U+FFFD.
    if (!valid)
        return 0xFFFD;
    // Only C0 controls and DEL get pictures here; 0x80-0x9F keep their own code points in UTF-8.
    if (value < 0x20 || value == 0x7F)
        return glyph(uchar(value)).unicode();
    return value;
}

QString toDisplay(QByteArrayView text, bool utf8)
{
    if (!utf8)
        return toDisplay(text);
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') {
            out += QLatin1Char('\n');
            i += 2;
            continue;
        }
        const Utf8::Char c = Utf8::decodeAt(text, i);
        const char32_t shown = shownCodePoint(c.value, c.valid);
        // Code points beyond 16 bits take two UTF-16 units.
        out += QStringView(QChar::fromUcs4(shown));
        i += c.length;
    }
    return out;
}

QByteArray fromDisplay(QStringView text, bool utf8)
{
    if (!utf8)
        return fromDisplay(text);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out.append("\r\n", 2);
        } else if (c.unicode() < 0x80 || (c.unicode() >= controlPictures && c.unicode() < controlPictures + 0x20)
                   || c.unicode() == deletePicture) {
            // ASCII and the pictures go back to one byte each through byteOf.
            out.append(char(byteOf(c)));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A surrogate pair is joined into one code point before encoding.
            out.append(Utf8::encode(QChar::surrogateToUcs4(c, text[i + 1])));
            ++i;
        } else {
            // A lone surrogate has no bytes.
            out.append(Utf8::encode(char32_t(c.unicode())));
        }
    }
    return out;
}

} // namespace PaneCharacters
