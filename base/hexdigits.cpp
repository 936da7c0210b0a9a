/*
 * Turns bytes into four-character tokens by copying them from a table built at compile time, and
 * reads single hex digits back to their values.
 */
#include "base/hexdigits.h"

#include <array>
#include <cstring>

namespace {

// The four characters of every token, made when the program is built.
constexpr auto tokens = [] {
    std::array<std::array<char, 4>, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = {'<', hexDigit(c >> 4), hexDigit(c & 15), '>'};
    return t;
}();

} // namespace

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void writeHexTokens(char *out, QByteArrayView bytes)
{
    for (const char ch : bytes) {
        // The unsigned cast keeps bytes above 127 in range, so 0xFF takes entry 255, "<FF>".
        std::memcpy(out, tokens[static_cast<unsigned char>(ch)].data(), 4);
        out += 4;
    }
}

QByteArray hexTokens(QByteArrayView bytes)
{
    // The buffer is left unset because every one of its four-per-byte slots is written.
    QByteArray out(bytes.size() * 4, Qt::Uninitialized);
    writeHexTokens(out.data(), bytes);
    return out;
}
