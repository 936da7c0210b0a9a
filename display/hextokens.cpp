/*
 * Helpers for the HEX form of the panes, in which each character is a four-character token. They
 * keep cuts from splitting a token and read tokens back.
 */
#include "display/hextokens.h"

#include "base/hexdigits.h"

#include <algorithm>

namespace {

int digitValue(QByteArrayView text, qsizetype i)
{
    // A digit past the end counts 0, so a token cut short at the end still gives a character.
    return i < text.size() ? hexDigitValue(text[i]) : 0;
}

} // namespace

int hexDigitValue(char c)
{
    return std::max(0, hexValue(c));
}

QByteArray toHex(QByteArrayView text)
{
    return hexTokens(text);
}

qsizetype tokenBoundaryAtOrAfter(QByteArrayView text, qsizetype pos)
{
    const auto isDigit = [](char c) { return hexValue(c) >= 0; };
    // A token is "<", two hex digits, ">"; "<" stands nowhere else in one, so
    // the "<" found within three characters before pos is its start.
    for (qsizetype start = pos - 1; start >= 0 && start > pos - 4; --start) {
        if (text[start] != '<')
            continue;
        // The start + 3 bound is checked before any indexing. Example: "<0D><41>" with pos 6 finds
        // "<" at 4 and returns 8.
        const bool token = start + 3 < text.size() && isDigit(text[start + 1]) && isDigit(text[start + 2])
                           && text[start + 3] == '>';
        // A "<" that is not a token's start leaves pos as it was.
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
            // Skips four characters without looking at the fourth. A "<" near the end jumps past
            // it and ends the loop.
            p += 4;
        } else {
            out.append(text[p]);
            ++p;
        }
    }
    return out;
}
