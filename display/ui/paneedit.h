#pragma once

#include "display/panetext.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

// One pane of the main window. It shows its PaneText: a CR LF pair as a line
// break, other control characters as visible pictures. Changes to the text
// reach the screen as edits at its ends, gathered for at most one frame
// (about 16 ms) so a flood of small blocks costs one screen update per frame.
// The user's own edits go back into the text.
//
// The screen keeps the last maxShownLines lines (and maxShownChars
// characters) of a longer text; the text itself stays whole for counting and
// converting.
class PaneEdit : public QPlainTextEdit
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

    static constexpr int maxShownLines = 20000;
    static constexpr int maxShownChars = 400000;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct ScreenPos {
        int pos;
        bool afterPair;   // the text position was the LF of a pair shown as a line break
    };

    void scheduleFlush();
    void showWhole();
    void trimFront();
    ScreenPos screenPosOf(qint64 absolutePos) const;
    qint64 absoluteOf(int screenPos) const;
    void onContentsChange(int pos, int removed, int added);
    void normalize(int screenFrom, int screenTo, qint64 from, qint64 to);

    PaneText m_pane;
    // The screen shows the text's absolute range [m_shownStart, m_shownEnd)
    // as it stood when last brought up to date.
    qint64 m_shownStart = 0;
    qint64 m_shownEnd = 0;
    bool m_syncing = false;
    bool m_flushWanted = false;
    bool m_rebuild = false;
    QTimer m_flushTimer;
    QTimer m_frameTimer;
    std::function<bool(int)> m_keyHandler;
    std::function<void()> m_focusInHandler;
};
