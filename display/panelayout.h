#pragma once

#include <QByteArrayView>
#include <deque>
#include <vector>

// Where a pane's text stands on screen: lines end at CR LF pairs, and each
// line wraps into rows of a fixed number of columns, one column a character
// (a fixed-width grid, as a hex editor draws it). A CR LF pair takes no
// column; it ends the row it stands in.
//
// Read as UTF-8 (setUtf8), a row holds characters up to its columns, a
// wide character taking two and a combining one none; a character that does
// not fit starts the next row. Every row is kept then, as where a row wraps
// depends on the characters before it.
//
// Positions are on the pane text's absolute scale (PaneText::front()), so
// cutting the start of the text or appending to its end touches only the
// lines at that end: the layout follows a long-running pane at a cost that
// depends on what changed, not on the length of the text.
class PaneLayout
{
public:
    // The columns of a row; at least 1.
    void setColumns(int columns);
    int columns() const { return m_columns; }

    // Reads the text as UTF-8, or one character per byte. Either change, and
    // a change of columns while reading UTF-8, takes a reset() before the
    // layout is asked again.
    void setUtf8(bool on);
    bool utf8() const { return m_utf8; }

    // Brings the layout up to date with text, whose first character stands
    // at absolute position front. Since the last update the text may have
    // lost characters at its start and gained characters at its end; apart
    // from that it is unchanged before absolute position dirtyFrom.
    void update(QByteArrayView text, qint64 front, qint64 dirtyFrom);
    // The text was replaced as a whole.
    void reset(QByteArrayView text, qint64 front);

    struct Row {
        qint64 start = 0;       // absolute position of its first character
        qint64 length = 0;      // characters shown in it
        bool endsLine = true;   // a line break (or the end of the text) follows it
    };

    qint64 rowCount() const;
    Row row(qint64 index) const;
    // The row a caret at absolute position pos stands in: a caret at a wrap
    // point stands at the start of the next row, one at the end of a line at
    // the end of its last row.
    qint64 rowOf(qint64 pos) const;

    // Characters examined while following the text since the layout began;
    // lets a test see that an append is not a fresh start.
    qint64 scanned() const { return m_scanned; }

private:
    qint64 rowsOfLine(qsizetype line) const;
    qint64 lineEnd(qsizetype line) const;
    qsizetype lineOf(qint64 pos) const;
    qsizetype lineOfRow(qint64 row) const;
    void addLinesFrom(QByteArrayView text, qint64 from);
    void recount();
    void updateUtf8(QByteArrayView text, qint64 front, qint64 dirtyFrom);
    struct Utf8Row;
    qsizetype addRowsFrom(QByteArrayView text, qint64 from, const std::deque<Utf8Row> *known = nullptr);

    struct Utf8Row {
        qint64 start;
        qint64 length;
        bool endsLine;
    };
    bool m_utf8 = false;
    std::deque<Utf8Row> m_rows;   // every row, read as UTF-8

    qint64 m_front = 0;
    qint64 m_end = 0;
    int m_columns = 1;
    // Lines m_first.. are live. m_starts[i] is where line i starts;
    // m_rowsBefore[i] counts the rows before it from an arbitrary origin, so
    // lines dropped at the start leave the others' counts as they are.
    std::vector<qint64> m_starts;
    std::vector<qint64> m_rowsBefore;
    qsizetype m_first = 0;
    qint64 m_scanned = 0;
};
