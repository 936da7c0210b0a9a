#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The value of one hex digit: 0-9, A-F and a-f; any other character counts 0.
int hexDigitValue(char c);

// The HEX form of a text: one token per character, "<", two upper-case hex
// digits, ">", with nothing between the tokens. 13 gives "<0D>".
QByteArray toHex(QByteArrayView text);

// pos, or the end of the HEX token that pos falls inside of, so that a text
// cut at the result keeps every token whole.
qsizetype tokenBoundaryAtOrAfter(QByteArrayView text, qsizetype pos);

// Reads HEX tokens back into characters. A "<" starts a token of four
// characters whose two digits give the character (0-9, A-F, a-f; anything
// else, or a digit missing at the end, counts 0; the fourth character is not
// looked at). A character that does not start a token passes through as it
// is and reading goes on with the next one, so CR LF pairs added while the
// panes showed HEX come back as CR LF.
QByteArray tokensToText(QByteArrayView text);
