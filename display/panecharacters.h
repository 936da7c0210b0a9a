#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// How a pane's 8-bit text looks on screen, and back. A CR LF pair is one line
// break ('\n' here). Every other control character shows as its picture from
// the Control Pictures block (CR as U+240D, LF as U+240A, DEL as U+2421), and
// bytes 0x80-0xFF as the system's single-byte character set: Latin-1, with the
// printable Windows-1252 characters in 0x80-0x9F (0x80 shows as the euro sign)
// and the soft hyphen 0xAD as a hyphen.
namespace PaneCharacters {

// The screen form of text that starts and ends at whole characters: a CR at
// the end shows as its picture, as its LF has not arrived.
QString toDisplay(QByteArrayView text);

// The character a byte shows as when it is not part of a CR LF pair.
QChar glyphOf(unsigned char byte);

// The byte a character on screen stands for, or -1 when the character set has
// none for it.
int byteOf(QChar c);

// The bytes of text taken from the screen: a line break is CR LF, a character
// without a byte becomes "?".
QByteArray fromDisplay(QStringView text);

// The same with the text read as UTF-8 when utf8 is set: a character shows
// as itself, a control character as its picture, and an invalid byte as the
// replacement character U+FFFD; back, a character becomes its UTF-8 bytes.
QString toDisplay(QByteArrayView text, bool utf8);
QByteArray fromDisplay(QStringView text, bool utf8);
// What a character read as UTF-8 shows as: its picture for a control
// character, U+FFFD for an invalid byte, else itself.
char32_t shownCodePoint(char32_t value, bool valid);

} // namespace PaneCharacters
