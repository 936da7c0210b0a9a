#pragma once

#include <QString>

// A small window that says what the program is waiting for and offers
// Cancel, for waits that depend on something outside the program (a remote
// port answering). The wait itself runs on the Clock and serves events; the
// box only shows the text and takes the user's Cancel. Tests give a scripted
// box that records the texts and cancels when told.
class WaitBox
{
public:
    virtual ~WaitBox() = default;

    // Shows the box with text, or changes the text of the box shown. A new
    // showing starts with Cancel not pressed.
    virtual void showWait(const QString &text) = 0;
    virtual void hideWait() = 0;
    // True once the user has pressed Cancel (or closed the box) since it was
    // shown.
    virtual bool cancelRequested() const = 0;

    // The program is ending: every wait under way ends at once as if
    // cancelled, shown or not, and a wait started later ends at once too.
    void abandonWaits() { m_abandoned = true; }
    bool waitsAbandoned() const { return m_abandoned; }

private:
    bool m_abandoned = false;
};
