#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Hex digits as every text of the program writes them, from one table: the
// HEX tokens of the panes and the Session window ("<0D>"), and the lower-case
// digits of the session record.

inline constexpr char hexDigitTable[] = "0123456789ABCDEF";

// The digit of a value 0 to 15: upper case ("0"-"9", "A"-"F") and lower case.
// A letter's lower case differs from its upper case by the 0x20 bit, which
// the digits "0"-"9" have already.
constexpr char hexDigit(int value)
{
    return hexDigitTable[value & 15];
}
constexpr char lowerHexDigit(int value)
{
    return char(hexDigitTable[value & 15] | 0x20);
}

// The value of a hex digit ("0"-"9", "A"-"F", "a"-"f"); -1 for any other
// character.
int hexValue(char c);

// One HEX token a byte: "<", two upper-case hex digits, ">", nothing between
// the tokens. 13 gives "<0D>".
QByteArray hexTokens(QByteArrayView bytes);
// Writes the tokens of bytes at out, which has room for four characters a
// byte.
void writeHexTokens(char *out, QByteArrayView bytes);
