#include "display/hextokens.h"

namespace {

int digitValue(QByteArrayView text, qsizetype i)
{
    return i < text.size() ? hexDigitValue(text[i]) : 0;
}

} // namespace

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

QByteArray toHex(QByteArrayView text)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out(text.size() * 4, Qt::Uninitialized);
    char *o = out.data();
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        *o++ = '<';
        *o++ = digits[c >> 4];
        *o++ = digits[c & 15];
        *o++ = '>';
    }
    return out;
}

qsizetype tokenBoundaryAtOrAfter(QByteArrayView text, qsizetype pos)
{
    const auto isDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    // A token is "<", two hex digits, ">"; "<" stands nowhere else in one, so
    // the "<" found within three characters before pos is its start.
    for (qsizetype start = pos - 1; start >= 0 && start > pos - 4; --start) {
        if (text[start] != '<')
            continue;
        const bool token = start + 3 < text.size() && isDigit(text[start + 1]) && isDigit(text[start + 2])
                           && text[start + 3] == '>';
        return token ? start + 4 : pos;
    }
    return pos;
}

QByteArray tokensToText(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() / 4 + 16);
    qsizetype p = 0;
    while (p < text.size()) {
        if (text[p] == '<') {
            out.append(char(16 * digitValue(text, p + 1) + digitValue(text, p + 2)));
            p += 4;
        } else {
            out.append(text[p]);
            ++p;
        }
    }
    return out;
}
