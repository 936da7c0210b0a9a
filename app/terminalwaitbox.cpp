/*
 * Writes each wait text once; a repeat is skipped until hideWait clears it.
 */
#include "app/terminalwaitbox.h"

void TerminalWaitBox::showWait(const QString &text)
{
    if (text == m_shown)
        return;
    m_shown = text;
    m_out << text << '\n';
    m_out.flush();
}
