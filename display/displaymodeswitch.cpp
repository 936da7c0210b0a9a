#include "display/displaymodeswitch.h"

#include "display/hextokens.h"
#include "display/hexwarningpresenter.h"
#include "display/panerenderer.h"
#include "display/panetext.h"

DisplayModeSwitch::DisplayModeSwitch(PaneRenderer &renderer) : m_renderer(renderer)
{
}

namespace {

// The colours and times of a pane's text before its conversion, carried over
// to the converted text.
struct Marks
{
    explicit Marks(const PaneText &pane) : styles(pane.styles()), times(pane.times()), front(pane.front()) {}

    void toHex(PaneText &pane)
    {
        styles.toHexForm(front, pane.front());
        times.toHexForm(front, pane.front());
        put(pane);
    }
    void fromHex(PaneText &pane, const QByteArray &tokens)
    {
        styles.fromHexForm(tokens, front, pane.front());
        times.fromHexForm(tokens, front, pane.front());
        put(pane);
    }
    void put(PaneText &pane)
    {
        styles.follow(pane.front(), pane.end());
        times.follow(pane.front(), pane.end());
        pane.styles() = styles;
        pane.times() = times;
    }

    PaneStyles styles;
    LineTimes times;
    qint64 front;
};

} // namespace

void DisplayModeSwitch::switchToHex()
{
    PaneText &left = m_renderer.leftPane();
    PaneText &right = m_renderer.rightPane();
    // After a cut the panes hold different stretches of the session, so
    // the left pane's tokens are not levelled against the right pane's
    // characters: the panes stood level before and stand level after.
    const bool counting = m_renderer.counting();
    if (!m_hexDisplay && !left.isEmpty()) {
        Marks marks(left);
        const QByteArray old = left.text();
        left.clear();
        if (counting)
            left.append(toHex(old));
        else
            m_renderer.renderSent(old);   // levels the right pane, still in ASCII
        marks.toHex(left);
    }
    if (!m_hexDisplay && !right.isEmpty()) {
        Marks marks(right);
        const QByteArray old = right.text();
        right.clear();
        m_renderer.renderReceived(old);
        marks.toHex(right);
    }
    if (!m_hexDisplay && counting)
        m_renderer.standLevel();
    m_hexDisplay = true;
    if (m_warning && !m_warning->dontShowAgain() && left.length() > warnAbove)
        m_warning->showAndWait();
    focusLeftPane();
}

void DisplayModeSwitch::switchToAscii()
{
    PaneText &left = m_renderer.leftPane();
    PaneText &right = m_renderer.rightPane();
    for (PaneText *pane : {&left, &right}) {
        if (!m_hexDisplay || pane->isEmpty())
            continue;
        Marks marks(*pane);
        const QByteArray tokens = pane->text();
        pane->setText(tokensToText(tokens));
        marks.fromHex(*pane, tokens);
    }
    if (m_hexDisplay && m_renderer.counting())
        m_renderer.standLevel();
    m_hexDisplay = false;
    focusLeftPane();
}

void DisplayModeSwitch::focusLeftPane()
{
    if (m_focusLeftPane)
        m_focusLeftPane();
    m_renderer.leftPane().moveCaretToEnd();
}
