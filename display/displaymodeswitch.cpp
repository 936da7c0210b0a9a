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
    if (!m_hexDisplay && !left.isEmpty()) {
        const QByteArray old = left.text();
        left.clear();
        m_renderer.renderSent(old);   // levels the right pane, still in ASCII
    }
    if (!m_hexDisplay && !right.isEmpty()) {
        const QByteArray old = right.text();
        right.clear();
        m_renderer.renderReceived(old);
    }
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
    m_hexDisplay = false;
    focusLeftPane();
}

void DisplayModeSwitch::focusLeftPane()
{
    if (m_focusLeftPane)
        m_focusLeftPane();
    m_renderer.leftPane().moveCaretToEnd();
}
