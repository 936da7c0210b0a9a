#pragma once

#include "display/panelayout.h"
#include "display/panetext.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTimer>
#include <array>
#include <functional>

class QPainter;

// One pane of the main window. It draws its PaneText on a fixed-width grid,
// one column a character, and only the rows in view: a CR LF pair as a line
// break, other control characters as visible pictures. Changes to the text
// reach the screen at most once a frame (about 16 ms), so a flood of small
// blocks costs one screen update per frame, and an update costs the same
// however long the text has grown.
//
// The user moves the caret, selects, copies, cuts, pastes and edits as in
// any text box; edits go into the text. While the view shows the end of the
// text it follows the end; scrolled back, it stays on the text it shows.
class PaneEdit : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit PaneEdit(QWidget *parent = nullptr);

    PaneText &pane() { return m_pane; }
    const PaneText &pane() const { return m_pane; }

    // Brings the screen up to date with the text now.
    void flush();

    // Runs for a typed key that produces a character (its code, 0-255),
    // before the pane takes it in; returns whether the pane takes it in.
    void setKeyHandler(std::function<bool(int code)> handler) { m_keyHandler = std::move(handler); }
    // Runs when the pane gains the focus, before a click places the caret.
    void setFocusInHandler(std::function<void()> handler) { m_focusInHandler = std::move(handler); }

    // The whole text as the screen shows it, a line break as '\n'.
    QString toPlainText() const;
    // The same, put together from the rows on the screen's grid.
    QString shownText() const;
    QString shownRow(qint64 row) const;
    const PaneLayout &layout() const { return m_layout; }
    qint64 firstShownRow() const;
    int shownRows() const { return m_visibleRows; }

    // Caret and selection as positions in the text (0 is before its first
    // character); a position inside a CR LF pair moves before the pair.
    qsizetype caretPosition() const { return qsizetype(m_caret - m_pane.front()); }
    void setCaretPosition(qsizetype pos, bool keepAnchor = false);
    bool hasSelection() const { return m_caret != m_anchor; }
    QByteArray selectedBytes() const;

    void selectAll();
    void copy();
    void cut();
    void paste();
    // Puts text in at the caret as a paste does, in place of a selection.
    void insertPlainText(const QString &text);

    // Where a key moves the caret.
    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, PageUp, PageDown, RowStart, RowEnd, Start, End };

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    void scheduleFlush();
    void catchUp();
    void updateMetrics();
    void updateGrid();
    void updateScrollBar();
    void onScrolled(int value);

    qint64 front() const { return m_pane.front(); }
    qint64 end() const { return m_pane.end(); }
    char at(qint64 pos) const { return m_pane.text().at(qsizetype(pos - front())); }
    bool insidePair(qint64 pos) const;
    qint64 clampPosition(qint64 pos) const;
    qint64 nextPosition(qint64 pos) const;
    qint64 previousPosition(qint64 pos) const;
    qint64 wordStart(qint64 pos) const;
    qint64 wordEnd(qint64 pos) const;
    bool isWordCharacter(qint64 pos) const;
    qint64 caretRow() const;
    qint64 positionAt(const QPoint &point, bool *atRowEnd = nullptr) const;
    qint64 moved(Move move) const;

    void moveCaret(qint64 pos, bool keepAnchor, bool atRowEnd = false);
    void replaceSelection(const QByteArray &bytes);
    void ensureCaretVisible();
    void restartBlink();
    bool handleEditingKey(QKeyEvent *event);
    void updateSelectionClipboard();
    void drawFitted(QPainter &p, uchar byte, const QPointF &baseline) const;

    PaneText m_pane;
    PaneLayout m_layout;
    qint64 m_layoutFront = 0;
    qint64 m_layoutEnd = 0;

    // On the text's absolute scale.
    qint64 m_caret = 0;
    qint64 m_anchor = 0;
    bool m_caretAtRowEnd = false;   // a caret at a wrap point shows at the end of the row above
    qint64 m_wantedColumn = -1;     // kept through moves up and down
    qint64 m_topPosition = 0;       // the first character of the top row in view
    bool m_follow = true;           // the view shows, and keeps showing, the end
    bool m_syncingScroll = false;

    qreal m_cellWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;
    int m_visibleRows = 1;
    std::array<QChar, 256> m_cellGlyph{};   // what a byte draws in a run of columns
    std::array<qreal, 256> m_advance{};     // its picture's width in the pane's font
    std::array<bool, 256> m_tinted{};       // a control character in caret notation

    bool m_blinkOn = true;
    bool m_dragging = false;
    QPoint m_dragAt;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_autoScrollTimer;

    bool m_flushWanted = false;
    QTimer m_flushTimer;
    QTimer m_frameTimer;
    std::function<bool(int)> m_keyHandler;
    std::function<void()> m_focusInHandler;
};
