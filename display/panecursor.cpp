/*
 * Implements the caret and selection of a pane over PaneText's bytes. It turns absolute positions
 * into array indexes by subtracting front(). Most stored positions pass through clamp(), which
 * pulls them onto the text and back to the start of a CR LF pair or a UTF-8 character. Steps and
 * word moves go through nextPosition() and previousPosition(). Row moves read the PaneLayout and
 * map columns with columnOf() and positionInRow(), keeping m_wantedColumn across a run of vertical
 * moves. Edits go to PaneText::applyUserEdit().
 */
#include "display/panecursor.h"

#include "display/panecharacters.h"
#include "display/panelayout.h"
#include "display/panetext.h"
#include "display/utf8text.h"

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
    // pos must lie in [front(), end()); subtracting front() turns the absolute position into an
    // index into the pane text.
    return m_text.text().at(qsizetype(pos - front()));
}

QByteArray PaneCursor::selectedBytes() const
{
    return m_text.text().mid(qsizetype(selectionStart() - front()), qsizetype(selectionEnd() - selectionStart()));
}

qint64 PaneCursor::caretRow() const
{
    const qint64 row = m_layout.rowOf(m_caret);
    // Steps back only for a caret exactly at a wrap point: if row 3 starts at 80 after a wrap and
    // the caret is 80 with m_atRowEnd set, the caret shows on row 2.
    if (m_atRowEnd && row > 0 && m_layout.row(row).start == m_caret && !m_layout.row(row - 1).endsLine)
        return row - 1;
    return row;
}

void PaneCursor::follow(bool toEnd)
{
    // The text may have lost its start or shrunk, so both ends are pulled back onto it.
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
    // The column is taken once, at the first vertical move, so passing through a shorter row does
    // not lose it.
    if (vertical && m_wantedColumn < 0)
        m_wantedColumn = columnOf(m_layout.row(caretRow()).start, m_caret);
    const qint64 to = moved(move, pageRows);
    // Read from the caret's row before it moves, and set only when that row wraps, so End on a
    // wrapped row shows at its end, not at the next row's start.
    const bool rowEnd = move == Move::RowEnd && !m_layout.row(caretRow()).endsLine;
    const qint64 wanted = vertical ? m_wantedColumn : -1;
    // moveTo() clears the wanted column, so it is put back afterwards; any other move leaves it at
    // -1.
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
    // For a non-word character the selection is that one step, which is two bytes for a CR LF
    // pair.
    qint64 to = nextPosition(pos);
    if (isWordCharacter(pos)) {
        while (from > front() && isWordCharacter(previousPosition(from)))
            from = previousPosition(from);
        to = pos;
        while (to < end() && isWordCharacter(to))
            to = nextPosition(to);
    }
    m_anchor = from;
    m_caret = clamp(to);
    m_atRowEnd = false;
    m_wantedColumn = -1;
}

qint64 PaneCursor::positionAt(qint64 row, qint64 column, bool *atRowEnd) const
{
    const PaneLayout::Row r = m_layout.row(std::clamp<qint64>(row, 0, m_layout.rowCount() - 1));
    // In 8-bit mode a column is a byte: column 5 in a row starting at 100 with length 3 gives 103.
    const qint64 pos = positionInRow(r.start, r.length, column);
    if (atRowEnd)
        *atRowEnd = pos == r.start + r.length && !r.endsLine;
    return clamp(pos);
}

// The position at the edge nearest to column in a row: a wide character is
// passed when the column lies in its second half, and a combining one goes
// with the character before it.
qint64 PaneCursor::positionInRow(qint64 start, qint64 length, qint64 column) const
{
    if (!m_text.utf8())
        return start + std::clamp<qint64>(column, 0, length);
    const QByteArrayView text(m_text.text());
    const qint64 rowEnd = start + length;
    qint64 pos = start;
    qint64 used = 0;
    while (pos < rowEnd) {
        const Utf8::Char c = Utf8::decodeAt(text, qsizetype(pos - front()));
        const int width = c.columns();
        // A wide character is passed only when column lies in its second half. At used 4, column 4
        // gives 0*2 < 2, which stops before it; column 5 gives 2 < 2, which is false, so it is
        // passed. Width 0 never stops, so a combining character stays with the one before it.
        if (width > 0 && (column - used) * 2 < width)
            break;
        used += width;
        pos += c.length;
    }
    return std::min(pos, rowEnd);
}

qint64 PaneCursor::columnOf(qint64 rowStart, qint64 pos) const
{
    if (!m_text.utf8())
        return pos - rowStart;
    const qsizetype from = qsizetype(std::clamp(rowStart, front(), end()) - front());
    const qsizetype to = qsizetype(std::clamp(pos, front(), end()) - front());
    // A pos at or before the row start gives column 0.
    return to > from ? Utf8::columns(QByteArrayView(m_text.text()).sliced(from, to - from)) : 0;
}

bool PaneCursor::replaceSelection(QByteArrayView bytes)
{
    const qint64 from = selectionStart();
    const qint64 to = selectionEnd();
    if (from == to && bytes.isEmpty())
        return false;
    // The edit uses offsets into the text; the caret then lands right after the inserted bytes.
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
        // With no selection, the anchor is moved to the target so that replaceSelection() removes
        // caret..target. At the text edge the target equals the caret, and nothing changes.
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
    // True for a position between a CR and its LF.
    return pos > front() && pos < end() && at(pos) == '\n' && at(pos - 1) == '\r';
}

qint64 PaneCursor::clamp(qint64 pos) const
{
    pos = std::clamp(pos, front(), end());
    if (m_text.utf8() && pos < end()) {
        // Inside a character: before it.
        const QByteArrayView text(m_text.text());
        const qsizetype rel = qsizetype(pos - front());
        // When rel falls inside a multi-byte character, the next boundary differs from it and the
        // position is moved back to that character's start.
        const qsizetype after = Utf8::boundaryAtOrAfter(text, rel);
        if (after != rel)
            return front() + Utf8::startBefore(text, after);
    }
    return insidePair(pos) ? pos - 1 : pos;
}

qint64 PaneCursor::nextPosition(qint64 pos) const
{
    if (pos >= end())
        return end();
    // A CR followed by LF is crossed in one step.
    if (at(pos) == '\r' && insidePair(pos + 1))
        return pos + 2;
    if (m_text.utf8())
        return pos + Utf8::decodeAt(m_text.text(), qsizetype(pos - front())).length;
    return pos + 1;
}

qint64 PaneCursor::previousPosition(qint64 pos) const
{
    if (pos <= front())
        return front();
    // pos just after an LF whose CR precedes it: steps over the whole pair.
    if (insidePair(pos - 1))
        return pos - 2;
    if (m_text.utf8())
        return std::max(front(), front() + Utf8::startBefore(m_text.text(), qsizetype(pos - front())));
    return pos - 1;
}

bool PaneCursor::isWordCharacter(qint64 pos) const
{
    if (pos < front() || pos >= end())
        return false;
    if (m_text.utf8()) {
        const Utf8::Char c = Utf8::decodeAt(m_text.text(), qsizetype(pos - front()));
        // An invalid byte never counts as part of a word.
        return c.valid && (QChar::isLetterOrNumber(c.value) || c.value == u'_');
    }
    // 8-bit bytes are judged by the glyph they show as, so Latin-1 letters count as word
    // characters.
    const QChar c = PaneCharacters::glyphOf(uchar(at(pos)));
    return c.isLetterOrNumber() || c == u'_';
}

qint64 PaneCursor::wordStart(qint64 pos) const
{
    // Skips back over non-word characters, then over the word. In "foo bar", a caret at 4 goes to
    // 3, then to 0; a caret at 7 goes straight to 4.
    while (pos > front() && !isWordCharacter(previousPosition(pos)))
        pos = previousPosition(pos);
    while (pos > front() && isWordCharacter(previousPosition(pos)))
        pos = previousPosition(pos);
    return pos;
}

qint64 PaneCursor::wordEnd(qint64 pos) const
{
    // Skips the rest of the word, then the gap after it, so the caret lands at the next word's
    // start: in "foo bar", 0 goes to 3, then to 4.
    while (pos < end() && isWordCharacter(pos))
        pos = nextPosition(pos);
    while (pos < end() && !isWordCharacter(pos))
        pos = nextPosition(pos);
    return pos;
}

qint64 PaneCursor::moved(Move move, qint64 pageRows) const
{
    const qint64 rows = m_layout.rowCount();
    const qint64 row = caretRow();
    const auto onRow = [&](qint64 target) {
        // Moving above the first row or below the last goes to the text's start or end.
        if (target < 0)
            return front();
        if (target >= rows)
            return end();
        const qint64 column = m_wantedColumn >= 0 ? m_wantedColumn : columnOf(m_layout.row(row).start, m_caret);
        const PaneLayout::Row r = m_layout.row(target);
        return clamp(positionInRow(r.start, r.length, column));
    };
    switch (move) {
    case Move::Left: return previousPosition(m_caret);
    case Move::Right: return nextPosition(m_caret);
    case Move::WordLeft: return wordStart(m_caret);
    case Move::WordRight: return wordEnd(m_caret);
    case Move::Up: return onRow(row - 1);
    case Move::Down: return onRow(row + 1);
    // Page moves are clamped to an existing row, so they stop on the first or last row rather than
    // jumping to the text's ends.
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
    // A value outside the enum leaves the caret where it is.
    return m_caret;
}
