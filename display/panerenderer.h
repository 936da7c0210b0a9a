#pragma once

#include "display/paneinterfaces.h"

#include "base/terminaloptions.h"

#include <QByteArray>

class PaneText;

// Shows sent and received text in the two panes, in the form the display mode
// selector shows at the moment of each call (ASCII or HEX), and keeps the
// panes level. Holds no state of its own between calls.
class PaneRenderer : public SentRenderer
{
public:
    // The options are read at every call: hexSelected for the form, and
    // levelPanes for whether either pane is padded to level it with the other.
    PaneRenderer(PaneText &left, PaneText &right, const TerminalOptions &options);

    bool levelling() const { return m_options.levelPanes; }

    // Left pane: CR shown as CR LF in ASCII, tokens in HEX; then the right
    // pane gets the empty lines that level it by length.
    void renderSent(const QByteArray &text) override;

    // Right pane: in ASCII the block's backspaces are carried out (one at the
    // very start erases the pane's last character and drops the block, one as
    // second character drops the block); in HEX it shows as tokens.
    void renderReceived(const QByteArray &text);

    // Adds CR LF pairs to the pane with fewer lines (wrap widths 41 left and
    // 42 right) while levelling, then moves the left caret to the end.
    void alignPanes();

    PaneText &leftPane() { return m_left; }
    PaneText &rightPane() { return m_right; }
    bool hexSelected() const { return m_options.hexSelected; }

    static constexpr int leftWrapWidth = 41;
    static constexpr int rightWrapWidth = 42;
    static constexpr int levelDivisor = 44;

private:
    void levelRightPane();

    PaneText &m_left;
    PaneText &m_right;
    const TerminalOptions &m_options;
};

// A text of count CR LF pairs; empty for 0 or less.
QByteArray lineEndPairs(qint64 count);
