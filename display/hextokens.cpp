#include "display/hextokens.h"

#include <array>
#include <cstring>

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
    // The four characters of every token, made once.
    static const auto tokens = [] {
        static const char digits[] = "0123456789ABCDEF";
        std::array<std::array<char, 4>, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = {'<', digits[c >> 4], digits[c & 15], '>'};
        return t;
    }();
    QByteArray out(text.size() * 4, Qt::Uninitialized);
    char *o = out.data();
    for (const char ch : text) {
        std::memcpy(o, tokens[static_cast<unsigned char>(ch)].data(), 4);
        o += 4;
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
