#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>

class PaneLayout;
class PaneText;

// The caret and the selection of one pane, and what the moving and editing
// keys do with them. Positions are on the pane text's absolute scale (see
// PaneText::front()), like the layout's, so a cut at the start or an append
// at the end leaves them standing. A CR LF pair is one step: a position
// inside a pair stands before it. With the text read as UTF-8 a character
// of several bytes is one step, and a position inside one stands before it;
// columns are counted as the layout shows them.
//
// Moves by rows read the layout; the caller keeps the layout up to date with
// the text before it asks for them.
class PaneCursor
{
public:
    PaneCursor(PaneText &text, const PaneLayout &layout);

    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, PageUp, PageDown, RowStart, RowEnd, Start, End };
    enum class Erase { NextCharacter, PreviousCharacter, WordStart, WordEnd };

    qint64 caret() const { return m_caret; }
    qint64 anchor() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    qint64 selectionStart() const { return std::min(m_caret, m_anchor); }
    qint64 selectionEnd() const { return std::max(m_caret, m_anchor); }
    QByteArray selectedBytes() const;

    // The layout row the caret shows in: a caret at a wrap point that was
    // put there from the row above (End, a click past its last column) shows
    // at the end of that row.
    qint64 caretRow() const;

    // After the text changed: keeps the caret and the anchor on it; toEnd
    // moves both to its end. After the text was set anew, start() puts them
    // at its start.
    void follow(bool toEnd);
    void start();

    // Puts the caret at pos, selecting from the anchor when keepAnchor.
    void moveTo(qint64 pos, bool keepAnchor, bool atRowEnd = false);
    // A moving key; pageRows is how many rows a page holds. Up and down keep
    // the column they started from.
    void move(Move move, bool select, qint64 pageRows);
    void selectAll();
    // The word at pos, or the one character there when it is not a word.
    void selectWordAt(qint64 pos);

    // The position of the cell at row and column of the layout, both clamped
    // to the text; atRowEnd tells a position at a wrap point reached from the
    // row above.
    qint64 positionAt(qint64 row, qint64 column, bool *atRowEnd = nullptr) const;
    // The column pos stands at in the row that starts at rowStart.
    qint64 columnOf(qint64 rowStart, qint64 pos) const;

    // An edit: bytes in place of the selection (at the caret when there is
    // none), the caret after them. False when there was nothing to change.
    bool replaceSelection(QByteArrayView bytes);
    // Erases the selection, or without one from the caret to where what says.
    bool erase(Erase what);

private:
    qint64 front() const;
    qint64 end() const;
    char at(qint64 pos) const;
    bool insidePair(qint64 pos) const;
    qint64 clamp(qint64 pos) const;
    qint64 nextPosition(qint64 pos) const;
    qint64 previousPosition(qint64 pos) const;
    bool isWordCharacter(qint64 pos) const;
    qint64 wordStart(qint64 pos) const;
    qint64 wordEnd(qint64 pos) const;
    qint64 moved(Move move, qint64 pageRows) const;
    qint64 positionInRow(qint64 start, qint64 length, qint64 column) const;

    PaneText &m_text;
    const PaneLayout &m_layout;
    qint64 m_caret = 0;
    qint64 m_anchor = 0;
    bool m_atRowEnd = false;        // a caret at a wrap point shows at the end of the row above
    qint64 m_wantedColumn = -1;     // kept through moves up and down
};
