#include "display/panecursor.h"

#include "display/panecharacters.h"
#include "display/panelayout.h"
#include "display/panetext.h"

PaneCursor::PaneCursor(PaneText &text, const PaneLayout &layout) : m_text(text), m_layout(layout)
{
    start();
}

qint64 PaneCursor::front() const
{
    return m_text.front();
}

qint64 PaneCursor::end() const
{
    return m_text.end();
}

char PaneCursor::at(qint64 pos) const
{
    return m_text.text().at(qsizetype(pos - front()));
}

QByteArray PaneCursor::selectedBytes() const
{
    return m_text.text().mid(qsizetype(selectionStart() - front()), qsizetype(selectionEnd() - selectionStart()));
}

qint64 PaneCursor::caretRow() const
{
    const qint64 row = m_layout.rowOf(m_caret);
    if (m_atRowEnd && row > 0 && m_layout.row(row).start == m_caret && !m_layout.row(row - 1).endsLine)
        return row - 1;
    return row;
}

void PaneCursor::follow(bool toEnd)
{
    m_caret = clamp(m_caret);
    m_anchor = clamp(m_anchor);
    if (toEnd) {
        m_caret = m_anchor = end();
        m_atRowEnd = false;
        m_wantedColumn = -1;
    }
}

void PaneCursor::start()
{
    m_caret = m_anchor = front();
}

void PaneCursor::moveTo(qint64 pos, bool keepAnchor, bool atRowEnd)
{
    m_caret = clamp(pos);
    if (!keepAnchor)
        m_anchor = m_caret;
    m_atRowEnd = atRowEnd;
    m_wantedColumn = -1;
}

void PaneCursor::move(Move move, bool select, qint64 pageRows)
{
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    if (vertical && m_wantedColumn < 0)
        m_wantedColumn = m_caret - m_layout.row(caretRow()).start;
    const qint64 to = moved(move, pageRows);
    const bool rowEnd = move == Move::RowEnd && !m_layout.row(caretRow()).endsLine;
    const qint64 wanted = vertical ? m_wantedColumn : -1;
    moveTo(to, select, rowEnd);
    m_wantedColumn = wanted;
}

void PaneCursor::selectAll()
{
    m_anchor = front();
    m_caret = end();
    m_atRowEnd = false;
}

void PaneCursor::selectWordAt(qint64 pos)
{
    pos = clamp(pos);
    qint64 from = pos;
    qint64 to = nextPosition(pos);
    if (isWordCharacter(pos)) {
        while (from > front() && isWordCharacter(from - 1))
            --from;
        to = pos;
        while (to < end() && isWordCharacter(to))
            ++to;
    }
    m_anchor = from;
    m_caret = clamp(to);
    m_atRowEnd = false;
    m_wantedColumn = -1;
}

qint64 PaneCursor::positionAt(qint64 row, qint64 column, bool *atRowEnd) const
{
    const PaneLayout::Row r = m_layout.row(std::clamp<qint64>(row, 0, m_layout.rowCount() - 1));
    column = std::clamp<qint64>(column, 0, r.length);
    if (atRowEnd)
        *atRowEnd = column == r.length && !r.endsLine;
    return clamp(r.start + column);
}

bool PaneCursor::replaceSelection(QByteArrayView bytes)
{
    const qint64 from = selectionStart();
    const qint64 to = selectionEnd();
    if (from == to && bytes.isEmpty())
        return false;
    m_text.applyUserEdit(qsizetype(from - front()), qsizetype(to - from), bytes);
    m_caret = m_anchor = from + bytes.size();
    m_atRowEnd = false;
    m_wantedColumn = -1;
    return true;
}

bool PaneCursor::erase(Erase what)
{
    if (!hasSelection()) {
        switch (what) {
        case Erase::NextCharacter: m_anchor = nextPosition(m_caret); break;
        case Erase::PreviousCharacter: m_anchor = previousPosition(m_caret); break;
        case Erase::WordStart: m_anchor = wordStart(m_caret); break;
        case Erase::WordEnd: m_anchor = wordEnd(m_caret); break;
        }
    }
    return replaceSelection({});
}

bool PaneCursor::insidePair(qint64 pos) const
{
    return pos > front() && pos < end() && at(pos) == '\n' && at(pos - 1) == '\r';
}

qint64 PaneCursor::clamp(qint64 pos) const
{
    pos = std::clamp(pos, front(), end());
    return insidePair(pos) ? pos - 1 : pos;
}

qint64 PaneCursor::nextPosition(qint64 pos) const
{
    if (pos >= end())
        return end();
    return at(pos) == '\r' && insidePair(pos + 1) ? pos + 2 : pos + 1;
}

qint64 PaneCursor::previousPosition(qint64 pos) const
{
    if (pos <= front())
        return front();
    return insidePair(pos - 1) ? pos - 2 : pos - 1;
}

bool PaneCursor::isWordCharacter(qint64 pos) const
{
    if (pos < front() || pos >= end())
        return false;
    const QChar c = PaneCharacters::glyphOf(uchar(at(pos)));
    return c.isLetterOrNumber() || c == u'_';
}

qint64 PaneCursor::wordStart(qint64 pos) const
{
    while (pos > front() && !isWordCharacter(pos - 1))
        pos = previousPosition(pos);
    while (pos > front() && isWordCharacter(pos - 1))
        --pos;
    return pos;
}

qint64 PaneCursor::wordEnd(qint64 pos) const
{
    while (pos < end() && isWordCharacter(pos))
        ++pos;
    while (pos < end() && !isWordCharacter(pos))
        pos = nextPosition(pos);
    return pos;
}

qint64 PaneCursor::moved(Move move, qint64 pageRows) const
{
    const qint64 rows = m_layout.rowCount();
    const qint64 row = caretRow();
    const auto onRow = [&](qint64 target) {
        if (target < 0)
            return front();
        if (target >= rows)
            return end();
        const qint64 column = m_wantedColumn >= 0 ? m_wantedColumn : m_caret - m_layout.row(row).start;
        const PaneLayout::Row r = m_layout.row(target);
        return clamp(r.start + std::min(column, r.length));
    };
    switch (move) {
    case Move::Left: return previousPosition(m_caret);
    case Move::Right: return nextPosition(m_caret);
    case Move::WordLeft: return wordStart(m_caret);
    case Move::WordRight: return wordEnd(m_caret);
    case Move::Up: return onRow(row - 1);
    case Move::Down: return onRow(row + 1);
    case Move::PageUp: return onRow(std::max<qint64>(0, row - pageRows));
    case Move::PageDown: return onRow(std::min(rows - 1, row + pageRows));
    case Move::RowStart: return m_layout.row(row).start;
    case Move::RowEnd: {
        const PaneLayout::Row r = m_layout.row(row);
        return clamp(r.start + r.length);
    }
    case Move::Start: return front();
    case Move::End: return end();
    }
    return m_caret;
}
