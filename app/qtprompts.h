#pragma once

#include "app/prompts.h"

#include <QPointer>
#include <QWidget>

// The real prompts: Qt's message box, input dialog and file dialog, over the
// given parent window. Each runs its own event loop, so the port's
// notifications and timers go on while it is open.
class QtPrompts : public Prompts
{
public:
    void setParentWindow(QWidget *parent) { m_parent = parent; }

    Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title) override;
    QString input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const QString &title, const QString &filter) override;
    void beep() override;

    // "Text Files (*.TXT)|*.txt|All Files (*.*)|*.*" in Qt's form, with
    // patterns that match either case: "Text Files (*.txt *.TXT);;All Files (*)".
    static QString qtFilter(const QString &filter);

private:
    QPointer<QWidget> m_parent;
};
