/*
 * Splits a byte stream at character boundaries by keeping an incomplete trailing sequence in
 * m_held between feeds; both feeds share that held text, and finish or reset empties it.
 */
#include "display/utf8decoder.h"

#include "display/utf8text.h"

#include <utility>

QByteArray Utf8Decoder::feed(QByteArrayView bytes)
{
    QByteArray ready;
    // With nothing held back, only the end of the new bytes can be cut.
    if (m_held.isEmpty()) {
        const qsizetype tail = Utf8::incompleteTail(bytes);
        ready = bytes.first(bytes.size() - tail).toByteArray();
        if (tail > 0)
            m_held.append(bytes.last(tail), TextStyle());
        return ready;
    }
    ready = m_held.text;
    ready.append(bytes);
    m_held.clear();
    const qsizetype tail = Utf8::incompleteTail(ready);
    if (tail > 0) {
        m_held.append(QByteArrayView(ready).last(tail), TextStyle());
        ready.chop(tail);
    }
    return ready;
}

StyledText Utf8Decoder::feed(const StyledText &text)
{
    if (m_held.isEmpty()) {
        StyledText ready = text;
        if (const qsizetype tail = Utf8::incompleteTail(ready.text); tail > 0)
            m_held = ready.takeLast(tail);
        return ready;
    }
    StyledText ready = std::exchange(m_held, StyledText());
    ready.append(text);
    // The held bytes come before the new ones, so the tail check covers a character spread across
    // both.
    m_held = ready.takeLast(Utf8::incompleteTail(ready.text));
    return ready;
}

StyledText Utf8Decoder::finish()
{
    return std::exchange(m_held, StyledText());
}
