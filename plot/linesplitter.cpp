/*
 * Cuts bytes into lines across calls of feed, keeping an unfinished line in m_partial, a flag for
 * a read that ended in CR, and a flag for a line already past maxLine.
 */
#include "plot/linesplitter.h"

void LineSplitter::feed(QByteArrayView bytes, const std::function<void(QByteArrayView)> &line)
{
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    // An LF right after a CR ends nothing more.
    if (m_afterCr && n > 0 && bytes[0] == '\n')
        i = 1;
    m_afterCr = false;
    while (i < n) {
        qsizetype end = i;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArrayView piece = bytes.sliced(i, end - i);
        // No line end is left in this read, so the rest waits for the next one; past maxLine it is
        // dropped, and the overflow flag keeps later pieces out until a line end.
        if (end == n) {
            if (m_partial.size() + piece.size() > maxLine) {
                m_overflow = true;
                m_partial.clear();
            } else if (!m_overflow) {
                m_partial.append(piece);
            }
            return;
        }
        // A whole line within this read needs no copy.
        if (m_overflow || m_partial.size() + piece.size() > maxLine) {
            ++m_tooLong;
        } else if (m_partial.isEmpty()) {
            if (!piece.isEmpty())
                line(piece);
        } else {
            m_partial.append(piece);
            line(m_partial);
        }
        m_partial.clear();
        m_overflow = false;
        // A CR last in the read sets m_afterCr, so an LF opening the next read ends no second,
        // empty line.
        if (bytes[end] == '\r') {
            if (end + 1 == n)
                m_afterCr = true;
            else if (bytes[end + 1] == '\n')
                ++end;
        }
        i = end + 1;
    }
}

void LineSplitter::reset()
{
    m_partial.clear();
    m_afterCr = false;
    m_overflow = false;
    m_tooLong = 0;
}
