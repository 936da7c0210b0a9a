#include "display/panelayout.h"

#include <algorithm>
#include <cstring>

void PaneLayout::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    recount();
}

void PaneLayout::reset(QByteArrayView text, qint64 front)
{
    m_starts.assign(1, front);
    m_rowsBefore.assign(1, 0);
    m_first = 0;
    m_front = front;
    m_end = front + text.size();
    addLinesFrom(text, front);
}

void PaneLayout::update(QByteArrayView text, qint64 front, qint64 dirtyFrom)
{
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
    return std::max<qint64>(1, (length + m_columns - 1) / m_columns);
}

qint64 PaneLayout::rowCount() const
{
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
    if (m_starts.empty())
        return 0;
    pos = std::clamp(pos, m_front, m_end);
    const qsizetype line = lineOf(pos);
    const qint64 within = std::min((pos - m_starts[line]) / m_columns, rowsOfLine(line) - 1);
    return m_rowsBefore[line] - m_rowsBefore[m_first] + within;
}
