#pragma once

#include "display/paneinterfaces.h"

#include "base/terminaloptions.h"
#include "display/textstyle.h"

#include <QByteArray>

class Clock;
class PaneText;

// Shows sent and received text in the two panes, in the form the display mode
// selector shows at the moment of each call (ASCII or HEX), keeps the panes
// level, and keeps each pane within its bound by cutting its start.
//
// Levelling over a long session departs on purpose from the plain rule,
// which levels the panes as they now stand: once a pane has been cut, that
// rule gives back the lines cut from the right pane as empty lines after the
// newest text, and pushes what was received out of view. Here lines cut from
// a pane's start still count when the panes are levelled. While nothing has
// been cut since both panes were last empty, levelling is exactly the plain
// rule. Once something has been cut, a send levels the right pane by lines
// rather than by the panes' lengths, which drift apart with every exchange:
// an answer then starts beside the last line sent, and a send costs the same
// however long the session. No levelling writes more empty lines than the
// other pane holds lines, or any that the pane's next cut would drop: those
// count as cut instead of being written.
class PaneRenderer : public SentRenderer
{
public:
    // The options are read at every call: hexSelected for the form, and
    // levelPanes for whether either pane is padded to level it with the other.
    PaneRenderer(PaneText &left, PaneText &right, const TerminalOptions &options);

    bool levelling() const { return m_options.levelPanes; }

    // The clock the times of sent and received text are read from; without
    // one, text has no time.
    void setClock(const Clock *clock) { m_clock = clock; }
    const Clock *clock() const { return m_clock; }

    // Left pane: CR shown as CR LF in ASCII, tokens in HEX; then the right
    // pane gets the empty lines that level it (by length until something
    // has been cut, by lines after).
    void renderSent(const QByteArray &text) override;
    // The same with the time of the write: the left pane shows that time;
    // without one it reads the renderer's clock, as renderSent() does.
    void renderSentAt(const QByteArray &text, std::optional<qint64> clockUs) override;

    // Right pane: in ASCII the block's backspaces are carried out (one at the
    // very start erases the pane's last character and drops the block, one as
    // second character drops the block); in HEX it shows as tokens.
    void renderReceived(const QByteArray &text);
    // The same for text with colours, which the right pane keeps with what
    // it shows (in HEX the tokens show in the pane's own colours).
    void renderReceived(const StyledText &text);

    // Adds CR LF pairs to the pane with fewer lines (wrap widths 41 left and
    // 42 right) while levelling, then moves the left caret to the end.
    void alignPanes();

    // Before a received block: a right pane longer than rightCutAbove loses
    // rightCutCount characters at its start as often as it takes (in HEX the
    // cut ends between two tokens).
    void cutRightPane();

    // Whether something has been cut since both panes were last empty, so
    // that levelling counts lines that are no longer there.
    bool counting() const { return m_counting; }
    // The panes count as level as they now stand: after the display mode
    // switch turned both into the other form while counting.
    void standLevel();

    PaneText &leftPane() { return m_left; }
    PaneText &rightPane() { return m_right; }
    bool hexSelected() const { return m_options.hexSelected; }

    static constexpr int leftWrapWidth = 41;
    static constexpr int rightWrapWidth = 42;
    static constexpr int levelDivisor = 44;
    static constexpr qsizetype rightCutAbove = 16000;
    static constexpr qsizetype rightCutCount = 4096;
    // The left pane holds what was sent: far more, cut in larger steps and
    // never inside a HEX token or a CR LF pair. Its bound keeps a pane of
    // empty lines (a session that only receives) at about 20 MB with the
    // rows the pane widget keeps for it.
    static constexpr qsizetype leftCutAbove = 2000000;
    static constexpr qsizetype leftCutCount = 500000;

private:
    void levelRightPane();
    void pad(PaneText &pane, qint64 pairs);
    void cut(PaneText &pane, qsizetype count);
    void cutLeftPane();
    void startCounting();
    void startAfreshWhenEmpty();
    qint64 levelLines(const PaneText &pane) const;
    int wrapWidth(const PaneText &pane) const;

    PaneText &m_left;
    PaneText &m_right;
    const TerminalOptions &m_options;
    const Clock *m_clock = nullptr;

    bool m_counting = false;
};

// A text of count CR LF pairs; empty for 0 or less.
QByteArray lineEndPairs(qint64 count);

