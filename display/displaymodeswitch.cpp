#include "display/displaymodeswitch.h"

#include "display/hextokens.h"
#include "display/hexwarningpresenter.h"
#include "display/panerenderer.h"
#include "display/panetext.h"

DisplayModeSwitch::DisplayModeSwitch(PaneRenderer &renderer) : m_renderer(renderer)
{
}

void DisplayModeSwitch::switchToHex()
{
    PaneText &left = m_renderer.leftPane();
    PaneText &right = m_renderer.rightPane();
    // After a cut the panes hold different stretches of the session, so
    // the left pane's tokens are not levelled against the right pane's
    // characters: the panes stood level before and stand level after.
    const bool counting = m_renderer.counting();
    if (!m_hexDisplay && !left.isEmpty()) {
        const QByteArray old = left.text();
        left.clear();
        if (counting)
            left.append(toHex(old));
        else
            m_renderer.renderSent(old);   // levels the right pane, still in ASCII
    }
    if (!m_hexDisplay && !right.isEmpty()) {
        const QByteArray old = right.text();
        right.clear();
        m_renderer.renderReceived(old);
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
    if (m_hexDisplay && !left.isEmpty())
        left.setText(tokensToText(left.text()));
    if (m_hexDisplay && !right.isEmpty())
        right.setText(tokensToText(right.text()));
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
