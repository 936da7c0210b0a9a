#include "display/linecounter.h"

#include "display/utf8text.h"

#include <algorithm>
#include <cstring>

namespace {
// Least distance between checkpoints: an edit far back rescans about this
// much more than the text after it (more within a long run without CR).
constexpr qsizetype checkpointSpacing = 65536;
// Read as UTF-8 every character is decoded on a recount, so checkpoints
// stand closer: a backspace at the end of a long line recounts little.
constexpr qsizetype utf8CheckpointSpacing = 1024;

// The lines from the line start s up to the next CR's line; in a run without
// CR ahead, the lines whose w characters are all there; or a run of lines
// that start with their CR. Every line but the last takes spacing
// characters. No lines when none is settled yet.
struct Step {
    qint64 lines;
    qsizetype next;      // the line start after them
    qsizetype spacing;
};

Step step(const char *d, qsizetype n, qsizetype s, qsizetype w)
{
    if (d[s] == '\r') {
        // Lines that start with their CR, as the empty lines that levelling
        // adds do, two characters each.
        qsizetype e = s + 2;
        while (e < n && d[e] == '\r')
            e += 2;
        return {(e - s) / 2, e, 2};
    }
    if (const void *found = std::memchr(d + s, '\r', size_t(n - s))) {
        const qsizetype cr = static_cast<const char *>(found) - d;
        // Most lines are shorter than a row: one line, ending after the CR's
        // pair, without the divisions below.
        if (cr - s < w)
            return {1, cr + 2, w + 1};
        // Line (cr - s) / (w + 1) either examines the CR and ends after it,
        // or passes over it unexamined as the character after its w.
        return {(cr - s) / (w + 1) + 1, (cr - s) % (w + 1) < w ? cr + 2 : cr + 1, w + 1};
    }
    if (n - s >= w) {
        const qint64 lines = (n - s - w) / (w + 1) + 1;
        return {lines, s + lines * (w + 1), w + 1};
    }
    return {0, s, w + 1};
}

// The same read as UTF-8, one line at a time: characters are examined while
// their columns fit in w; the line ends right after an examined CR, and the
// character after its end is passed over, with any combining characters
// after it. A line is settled only when a character after it is there.
Step stepUtf8(const char *d, qsizetype n, qsizetype s, qsizetype w)
{
    if (d[s] == '\r')
        return step(d, n, s, w);
    const QByteArrayView text(d, n);
    const qsizetype whole = n - Utf8::incompleteTail(text);
    qsizetype p = s;
    qsizetype used = 0;
    while (p < whole) {
        const auto b = static_cast<unsigned char>(d[p]);
        if (!Utf8::mayLead(b)) {
            // ASCII, most text even read as UTF-8, and bytes no character
            // starts with: one byte, one column.
            if (used + 1 > w)
                break;
            ++used;
            ++p;
            if (b == '\r')
                return {1, p + 1, p + 1 - s};
            continue;
        }
        const Utf8::Char c = Utf8::decodeAt(text, p);
        if (used + c.columns() > w)
            break;
        used += c.columns();
        p += c.length;
        if (c.value == '\r' && c.valid)
            // The LF of a CR LF pair is passed over, whether it is there yet.
            return {1, p + 1, p + 1 - s};
    }
    if (p >= whole)
        return {0, s, 1};
    // p is the character passed over, with the combining characters after
    // it; the line is settled once a character after them is there.
    qsizetype next = p + (Utf8::mayLead(static_cast<unsigned char>(d[p])) ? Utf8::decodeAt(text, p).length : 1);
    while (next < whole) {
        // A byte that starts no character is one of one column: no
        // combining character follows.
        if (!Utf8::mayLead(static_cast<unsigned char>(d[next])))
            break;
        const Utf8::Char c = Utf8::decodeAt(text, next);
        if (c.columns() != 0)
            break;
        next += c.length;
    }
    if (next >= whole)
        return {0, s, 1};
    return {1, next, next - s};
}

} // namespace

qint64 LineCounter::count(QByteArrayView text, int wrapWidth)
{
    if (wrapWidth != m_width) {
        reset();
        m_width = wrapWidth;
    }
    const char *d = text.data();
    const qsizetype n = text.size();
    const qsizetype w = m_width;
    qsizetype lastCheckpoint = m_checkpoints.empty() ? m_origin.start : m_checkpoints.back().start;
    // From one CR to the next, the lines between take w + 1 characters each
    // and are counted at once.
    while (m_next < n) {
        const Step st = m_utf8 ? stepUtf8(d, n, m_next, w) : step(d, n, m_next, w);
        if (st.lines == 0)
            break;
        m_count += st.lines;
        m_next = st.next;
        if (m_next - lastCheckpoint >= (m_utf8 ? utf8CheckpointSpacing : checkpointSpacing)) {
            m_checkpoints.push_back({m_next, m_count});
            lastCheckpoint = m_next;
        }
    }
    return m_count + (m_next < n ? 1 : 0);
}

void LineCounter::textChangedFrom(qsizetype pos)
{
    // A settled line stands when everything it examined and the character it
    // passed over lie before pos: its successor starts at or before pos + 1.
    // Read as UTF-8 the character passed over may change its length.
    if (m_next <= pos + (m_utf8 ? 0 : 1))
        return;
    while (!m_checkpoints.empty() && m_checkpoints.back().start > pos + 1)
        m_checkpoints.pop_back();
    // An edit inside the line a drop fell inside starts again from that
    // line's end as well: the line keeps its extent.
    const Checkpoint &from = m_checkpoints.empty() ? m_origin : m_checkpoints.back();
    m_count = from.count;
    m_next = from.start;
}

void LineCounter::dropFront(QByteArrayView text, qsizetype n)
{
    if (n <= 0)
        return;
    if (m_width == 0) {
        reset();
        return;
    }
    count(text, m_width);
    // The first line start at or after n, and the count before it: from the
    // last known line start before n, line by line.
    Checkpoint at = m_origin;
    for (const Checkpoint &c : m_checkpoints) {
        if (c.start > n)
            break;
        at = c;
    }
    const char *d = text.data();
    while (at.start < n && at.start < m_next) {
        const Step st = m_utf8 ? stepUtf8(d, text.size(), at.start, m_width) : step(d, text.size(), at.start, m_width);
        if (st.lines == 0)
            break;
        if (st.next >= n) {
            const qint64 k = (n - at.start + st.spacing - 1) / st.spacing;
            if (k < st.lines)
                at = {at.start + k * st.spacing, at.count + k};
            else
                at = {st.next, at.count + st.lines};
            break;
        }
        at = {st.next, at.count + st.lines};
    }
    if (at.start < n) {
        // The drop reaches into the line not yet settled: what is left of it
        // starts a line.
        m_dropped = m_count - 1;
        m_origin = {0, m_count};
        m_next = 0;
        m_checkpoints.clear();
        return;
    }
    // The line the drop falls inside stays, as part of the text kept.
    m_dropped = at.count - 1 - (at.start > n ? 1 : 0);
    m_origin = {at.start - n, at.count};
    m_next -= n;
    std::erase_if(m_checkpoints, [&](const Checkpoint &c) { return c.start <= at.start; });
    for (Checkpoint &c : m_checkpoints)
        c.start -= n;
}

void LineCounter::setUtf8(bool on)
{
    if (on == m_utf8)
        return;
    m_utf8 = on;
    m_checkpoints.clear();
    m_count = m_origin.count;
    m_next = m_origin.start;
}

void LineCounter::reset()
{
    m_count = 1;
    m_next = 0;
    m_origin = {0, 1};
    m_checkpoints.clear();
    m_dropped = 0;
}
