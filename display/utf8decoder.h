#pragma once

#include "display/textstyle.h"

#include <QByteArray>
#include <QByteArrayView>

// Reads received (or typed) bytes as UTF-8 as they come: a character cut
// between two reads is held back until its last bytes come, so no character
// is split between two pieces handed on, each piece reads on its own as in
// the whole stream, and a pane that keeps one byte per character shows it
// whole (Utf8::decodeAt reads it back). Bytes are never lost or changed: an
// invalid byte is handed on as it is, and reads as an invalid byte with its
// value.
class Utf8Decoder
{
public:
    // The bytes ready to show: those held back by the last feed, then bytes,
    // without the start of a character cut at the end, which is held back.
    QByteArray feed(QByteArrayView bytes);
    // The same for styled text; held-back bytes keep their style.
    StyledText feed(const StyledText &text);

    // The bytes held back, which the next feed puts before its own.
    QByteArrayView held() const { return m_held.text; }

    // The stream ends here: the held bytes, which stay invalid bytes.
    StyledText finish();

    void reset() { m_held.clear(); }

private:
    StyledText m_held;
};
