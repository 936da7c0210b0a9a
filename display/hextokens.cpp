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
