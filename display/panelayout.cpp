#include "display/panelayout.h"

#include "display/utf8text.h"

#include <algorithm>
#include <cstring>

void PaneLayout::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    if (!m_utf8)
        recount();
}

void PaneLayout::setUtf8(bool on)
{
    m_utf8 = on;
    m_rows.clear();
    m_starts.clear();
    m_rowsBefore.clear();
}

void PaneLayout::reset(QByteArrayView text, qint64 front)
{
    if (m_utf8) {
        m_rows.clear();
        m_front = front;
        m_end = front + text.size();
        addRowsFrom(text, front);
        return;
    }
    m_starts.assign(1, front);
    m_rowsBefore.assign(1, 0);
    m_first = 0;
    m_front = front;
    m_end = front + text.size();
    addLinesFrom(text, front);
}

void PaneLayout::update(QByteArrayView text, qint64 front, qint64 dirtyFrom)
{
    if (m_utf8) {
        updateUtf8(text, front, dirtyFrom);
        return;
    }
    if (m_starts.empty() || front < m_front) {
        reset(text, front);
        return;
    }
    const qint64 end = front + text.size();
    // Lines that start after the first changed character may have lost or
    // moved their line break (a CR just before it may have met an LF):
    // forget them and find them again.
    const qint64 dirty = std::min(dirtyFrom, m_end);
    auto from = m_starts.begin() + m_first;
    m_starts.erase(std::upper_bound(from + 1, m_starts.end(), dirty), m_starts.end());
    m_rowsBefore.resize(m_starts.size());

    if (front > m_front) {
        // A line start stays only with its whole CR LF pair; the first line
        // now starts at the text's start.
        const auto kept = std::lower_bound(m_starts.begin() + m_first + 1, m_starts.end(), front + 2);
        m_first = qsizetype(kept - m_starts.begin()) - 1;
        m_starts[m_first] = front;
        m_front = front;
        m_end = end;
        if (m_first + 1 < qsizetype(m_starts.size()))
            m_rowsBefore[m_first] = m_rowsBefore[m_first + 1] - rowsOfLine(m_first);
        // Dropped lines are let go of now and then, not at every cut.
        if (m_first > 4096 && m_first > qsizetype(m_starts.size()) / 2) {
            m_starts.erase(m_starts.begin(), m_starts.begin() + m_first);
            m_rowsBefore.erase(m_rowsBefore.begin(), m_rowsBefore.begin() + m_first);
            m_first = 0;
        }
    }
    m_end = end;
    addLinesFrom(text, std::max({front, dirty - 1, m_starts.back()}));
}

void PaneLayout::updateUtf8(QByteArrayView text, qint64 front, qint64 dirtyFrom)
{
    if (m_rows.empty() || front < m_front || front >= m_end) {
        reset(text, front);
        return;
    }
    const auto firstAfter = [this](qint64 pos) {
        return std::upper_bound(m_rows.begin(), m_rows.end(), pos,
                                [](qint64 p, const Utf8Row &r) { return p < r.start; });
    };
    if (front > m_front) {
        // Rows cut go; the text left of the line the cut falls inside wraps
        // afresh, until a row starts where one started before: from there
        // the rows are as they were.
        m_rows.erase(m_rows.begin(), firstAfter(front));
        m_front = front;
        std::deque<Utf8Row> kept = std::exchange(m_rows, {});
        const qsizetype met = addRowsFrom(text.first(std::min<qsizetype>(text.size(), m_end - front)), front, &kept);
        if (met >= 0)
            m_rows.insert(m_rows.end(), kept.begin() + met, kept.end());
    }
    // The row the first change falls inside is read again from its start,
    // and so is the row of the old end, where a character or a CR LF pair
    // may have been cut short; a character that begins up to three bytes
    // before either may have grown or shrunk.
    const qint64 dirty = std::max(front, std::min(dirtyFrom, m_end) - 3);
    const auto from = firstAfter(dirty) - 1;
    const qint64 start = from->start;
    m_rows.erase(from, m_rows.end());
    m_end = front + text.size();
    addRowsFrom(text, start);
}

// Reads the rows from the row start from to the end of the text. With known
// rows, stops where a row starts at the start of one of them, other than the
// last (which may still grow), and returns its index; -1 when it read to
// the end.
qsizetype PaneLayout::addRowsFrom(QByteArrayView text, qint64 from, const std::deque<Utf8Row> *known)
{
    const qsizetype n = text.size();
    qsizetype p = qsizetype(from - m_front);
    qsizetype rowStart = p;
    qsizetype next = 0;
    // Whether a row starting at start meets a known one.
    const auto meets = [&](qsizetype start) {
        if (!known)
            return false;
        while (next + 1 < qsizetype(known->size()) && (*known)[size_t(next)].start < m_front + start)
            ++next;
        return next + 1 < qsizetype(known->size()) && (*known)[size_t(next)].start == m_front + start;
    };
    int used = 0;
    bool met = false;
    while (p < n && !met) {
        if (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') {
            m_rows.push_back({m_front + rowStart, p - rowStart, true});
            p += 2;
            rowStart = p;
            used = 0;
            met = meets(rowStart);
            continue;
        }
        // ASCII, and any byte no character starts with, takes one byte and
        // one column; only the rest is decoded.
        int columns = 1;
        qsizetype length = 1;
        if (Utf8::mayLead(static_cast<unsigned char>(text[p]))) {
            const Utf8::Char c = Utf8::decodeAt(text, p);
            columns = c.columns();
            length = c.length;
        }
        if (used > 0 && used + columns > m_columns) {
            m_rows.push_back({m_front + rowStart, p - rowStart, false});
            rowStart = p;
            used = 0;
            if ((met = meets(rowStart)))
                break;
        }
        used += columns;
        p += length;
    }
    m_scanned += p - qsizetype(from - m_front);
    if (met)
        return next;
    m_rows.push_back({m_front + rowStart, n - rowStart, true});
    return -1;
}

// Finds the CR LF pairs whose CR stands at from or later, each starting a
// line after it.
void PaneLayout::addLinesFrom(QByteArrayView text, qint64 from)
{
    const char *d = text.data();
    const qint64 n = text.size();
    qint64 i = from - m_front;
    m_scanned += std::max<qint64>(0, n - i);
    while (i + 1 < n) {
        const void *cr = std::memchr(d + i, '\r', size_t(n - 1 - i));
        if (!cr)
            break;
        const qint64 at = static_cast<const char *>(cr) - d;
        if (d[at + 1] == '\n') {
            const qsizetype last = qsizetype(m_starts.size()) - 1;
            const qint64 start = m_front + at + 2;
            m_starts.push_back(start);
            // The line before it is complete now that its end is known.
            m_rowsBefore.push_back(m_rowsBefore[last] + rowsOfLine(last));
            i = at + 2;
        } else {
            i = at + 1;
        }
    }
}

void PaneLayout::recount()
{
    for (qsizetype i = m_first; i + 1 < qsizetype(m_starts.size()); ++i)
        m_rowsBefore[i + 1] = m_rowsBefore[i] + rowsOfLine(i);
}

qint64 PaneLayout::lineEnd(qsizetype line) const
{
    return line + 1 < qsizetype(m_starts.size()) ? m_starts[line + 1] - 2 : m_end;
}

qint64 PaneLayout::rowsOfLine(qsizetype line) const
{
    const qint64 length = lineEnd(line) - m_starts[line];
    // Most lines fit one row (levelling's empty lines all do): no division.
    return length <= m_columns ? 1 : (length + m_columns - 1) / m_columns;
}

qint64 PaneLayout::rowCount() const
{
    if (m_utf8)
        return std::max<qint64>(1, qint64(m_rows.size()));
    if (m_starts.empty())
        return 1;
    const qsizetype last = qsizetype(m_starts.size()) - 1;
    return m_rowsBefore[last] - m_rowsBefore[m_first] + rowsOfLine(last);
}

qsizetype PaneLayout::lineOf(qint64 pos) const
{
    const auto it = std::upper_bound(m_starts.begin() + m_first, m_starts.end(), pos);
    return std::max(m_first, qsizetype(it - m_starts.begin()) - 1);
}

qsizetype PaneLayout::lineOfRow(qint64 row) const
{
    const qint64 target = m_rowsBefore[m_first] + row;
    const auto it = std::upper_bound(m_rowsBefore.begin() + m_first, m_rowsBefore.end(), target);
    return std::max(m_first, qsizetype(it - m_rowsBefore.begin()) - 1);
}

PaneLayout::Row PaneLayout::row(qint64 index) const
{
    if (m_utf8) {
        if (m_rows.empty())
            return {};
        const Utf8Row &r = m_rows[size_t(std::clamp<qint64>(index, 0, qint64(m_rows.size()) - 1))];
        return {r.start, r.length, r.endsLine};
    }
    if (m_starts.empty())
        return {};
    index = std::clamp<qint64>(index, 0, rowCount() - 1);
    const qsizetype line = lineOfRow(index);
    const qint64 within = index - (m_rowsBefore[line] - m_rowsBefore[m_first]);
    Row r;
    r.start = m_starts[line] + within * m_columns;
    r.length = std::clamp<qint64>(lineEnd(line) - r.start, 0, m_columns);
    r.endsLine = within == rowsOfLine(line) - 1;
    return r;
}

qint64 PaneLayout::rowOf(qint64 pos) const
{
    if (m_utf8) {
        if (m_rows.empty())
            return 0;
        pos = std::clamp(pos, m_front, m_end);
        const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), pos,
                                         [](qint64 p, const Utf8Row &r) { return p < r.start; });
        return std::max<qint64>(0, qint64(it - m_rows.begin()) - 1);
    }
    if (m_starts.empty())
        return 0;
    pos = std::clamp(pos, m_front, m_end);
    const qsizetype line = lineOf(pos);
    const qint64 within = std::min((pos - m_starts[line]) / m_columns, rowsOfLine(line) - 1);
    return m_rowsBefore[line] - m_rowsBefore[m_first] + within;
}
