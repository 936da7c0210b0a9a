#pragma once

#include "display/framelimiter.h"
#include "display/panecursor.h"
#include "display/linetimetext.h"
#include "display/panelayout.h"
#include "display/panetext.h"
#include "display/ui/panepainter.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTimer>
#include <functional>

// One pane of the main window. It shows its PaneText on a fixed-width grid
// (PaneLayout, drawn by PanePainter), only the rows in view. Changes to the
// text, the caret's blink, scrolling and the user's actions reach the screen
// through one FrameLimiter, at most once a frame (about 16 ms): a flood of
// small blocks costs one screen update per frame whatever the bytes are, and
// an update costs the same however long the text has grown.
//
// The user moves the caret, selects, copies, cuts, pastes and edits as in
// any text box (PaneCursor); edits go into the text. While the view shows the
// end of the text it follows the end; scrolled back, it stays on the text it
// shows. The widget turns events into those calls.
class PaneEdit : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit PaneEdit(QWidget *parent = nullptr);

    PaneText &pane() { return m_pane; }
    const PaneText &pane() const { return m_pane; }

    // Brings the screen up to date with the text now.
    void flush();

    // The clock frames are timed by, and what wakes the pane when a frame
    // ends (arm(deadlineNs) must lead to frameDue()); by default a steady
    // clock and a timer of the pane's own.
    void setFrameTiming(const Clock *clock, FrameLimiter::Arm arm);
    void frameDue() { m_frames.wake(); }
    const FrameLimiter &frames() const { return m_frames; }

    // Runs for a typed key that produces a character (its bytes: one, or
    // with the pane read as UTF-8 the character's UTF-8 bytes), before the
    // pane takes it in; returns whether the pane takes it in.
    void setKeyHandler(std::function<bool(const QByteArray &bytes)> handler) { m_keyHandler = std::move(handler); }
    // Runs when the pane gains the focus, before a click places the caret.
    void setFocusInHandler(std::function<void()> handler) { m_focusInHandler = std::move(handler); }

    // The whole text as the screen shows it, a line break as '\n'.
    QString toPlainText() const;
    // The same, put together from the rows on the screen's grid.
    QString shownText() const;
    QString shownRow(qint64 row) const;
    const PaneLayout &layout() const { return m_layout; }

    // The time column at the left of the pane: what it shows (Off: none) and
    // the texts of the times. The text keeps its columns; the column is
    // timeColumnWidth() pixels wide, to be added to the pane's width.
    void setTimestamps(TimestampFormat format, const LineTimeText *texts);
    TimestampFormat timestamps() const { return m_timestamps; }
    int timeColumnWidth() const;

    // What marks stretches of the text in view as found: given the absolute
    // stretch [from, to) in view, the stretches to mark. None: nothing marked.
    using Finder = std::function<QList<QPair<qint64, qint64>>(qint64 from, qint64 to)>;
    void setFinder(Finder finder);
    // Selects the absolute stretch [from, to) and brings it into view.
    void selectFound(qint64 from, qint64 to);
    qint64 firstShownRow() const;
    int shownRows() const { return m_visibleRows; }

    // Caret and selection as positions in the text (0 is before its first
    // character); a position inside a CR LF pair moves before the pair.
    qsizetype caretPosition() const { return qsizetype(m_cursor.caret() - m_pane.front()); }
    void setCaretPosition(qsizetype pos, bool keepAnchor = false);
    bool hasSelection() const { return m_cursor.hasSelection(); }
    QByteArray selectedBytes() const { return m_cursor.selectedBytes(); }
    // What Copy puts on the clipboard: the selection as the pane shows it,
    // each line with its time while the time column shows.
    QString selectedText() const;

    void selectAll();
    void copy();
    void cut();
    void paste();
    // Puts text in at the caret as a paste does, in place of a selection.
    void insertPlainText(const QString &text);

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
    void showFrame();
    void catchUp();
    void catchUpText();
    qint64 topRowToShow() const;
    void updateMetrics();
    void updateGrid();
    void updateScrollBar();
    void onScrolled(int value);

    qint64 positionAt(const QPoint &point, bool *atRowEnd = nullptr) const;
    bool handleEditingKey(QKeyEvent *event);
    void caretMoved();
    void edit(const QByteArray &bytes);
    void erase(PaneCursor::Erase what);
    void eraseSelection();
    void edited();
    void ensureCaretVisible();
    void restartBlink();
    void updateSelectionClipboard();

    PaneText m_pane;
    PaneLayout m_layout;
    PaneCursor m_cursor{m_pane, m_layout};
    PanePainter m_painter;
    TimestampFormat m_timestamps = TimestampFormat::Off;
    const LineTimeText *m_timeTexts = nullptr;
    Finder m_finder;
    qint64 m_layoutFront = 0;
    qint64 m_layoutEnd = 0;

    qint64 m_topPosition = 0;       // the first character of the top row in view
    bool m_follow = true;           // the view shows, and keeps showing, the end
    bool m_syncingScroll = false;
    int m_visibleRows = 1;

    bool m_blinkOn = true;
    bool m_dragging = false;
    QPoint m_dragAt;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_autoScrollTimer;

    QTimer m_frameTimer;
    FrameLimiter m_frames;
    std::function<bool(const QByteArray &)> m_keyHandler;
    std::function<void()> m_focusInHandler;
};
