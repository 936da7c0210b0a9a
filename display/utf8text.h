#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

// A pane's 8-bit text read as UTF-8, one character at a time from any
// position. A well-formed character is 1 to 4 bytes as Unicode defines them;
// every other byte is invalid on its own and keeps its value: an overlong
// form, a surrogate (U+D800..U+DFFF), a code point past U+10FFFF, a
// continuation byte where a character should begin, and the start of a
// sequence cut short by a byte that cannot go on with it or by the end of the
// text. Each invalid byte is one cell, so nothing is lost.
//
// Reading is self-synchronising: a character begins at every byte that is
// not a continuation byte (0x80..0xBF), whatever stands before it, so a text
// read from any character start reads the same from there on.
namespace Utf8 {

struct Char
{
    char32_t value = 0;   // the code point; for an invalid byte, the byte's value
    int length = 1;       // bytes taken: 1 to 4; an invalid byte 1
    bool valid = true;

    // Columns in a pane: wide 2, combining 0; an invalid byte and a control
    // character (drawn as a picture) 1.
    int columns() const;
    bool operator==(const Char &) const = default;
};

// Whether a byte can begin a character of more than one byte (C2..F4).
// Every other byte, ASCII or not, is one character of one column alone.
constexpr bool mayLead(unsigned char b)
{
    return b >= 0xC2 && b <= 0xF4;
}

// The character at pos (0 <= pos < text.size()).
Char decodeAt(QByteArrayView text, qsizetype pos);
// Every character of the text in order.
QList<Char> decode(QByteArrayView text);

// How many bytes at the end of text are the start of a character still
// missing its last bytes (0 to 3): bytes that the next bytes may complete.
qsizetype incompleteTail(QByteArrayView text);

// pos, or the end of the character that pos falls inside of, so that a text
// cut at the result keeps every character whole.
qsizetype boundaryAtOrAfter(QByteArrayView text, qsizetype pos);
// Where the character that ends at pos begins (pos - 1 for an invalid byte);
// erasing one character erases from there.
qsizetype startBefore(QByteArrayView text, qsizetype pos);

// The columns the text takes, each character counted as Char::columns().
qsizetype columns(QByteArrayView text);

// The UTF-8 bytes of a code point; nothing for a surrogate or a value past
// U+10FFFF.
QByteArray encode(char32_t codePoint);
// The UTF-8 bytes of typed text; a lone surrogate gives nothing.
QByteArray encode(QStringView text);

} // namespace Utf8
