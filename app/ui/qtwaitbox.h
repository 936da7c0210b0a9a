#pragma once

#include "base/waitbox.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QWidget;

// The real wait box, "frmWait": a small window over the main window with
// the text (lblWait) and a Cancel button (cmdCancel). It is modal to the
// program, so the user cannot start anything else meanwhile, but it does
// not run a loop of its own: the wait that shows it serves the events, and
// the window keeps answering. Escape and the close box cancel too.
class QtWaitBox : public WaitBox
{
public:
    ~QtWaitBox() override;

    void setParentWindow(QWidget *parent) { m_parent = parent; }

    void showWait(const QString &text) override;
    void hideWait() override;
    bool cancelRequested() const override { return m_cancelled; }

    QDialog *dialog() const { return m_dialog; }

private:
    QPointer<QWidget> m_parent;
    QPointer<QDialog> m_dialog;
    QLabel *m_text = nullptr;
    bool m_cancelled = false;
};
