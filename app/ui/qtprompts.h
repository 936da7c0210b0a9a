#pragma once

#include "base/prompts.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>


// The real prompts: Qt's message box, input dialog and file dialog, over the
// given parent window. Each runs its own event loop, so the port's
// notifications and timers go on while it is open.
class QtPrompts : public Prompts
{
public:
    void setParentWindow(QWidget *parent) { m_parent = parent; }

    // Once the program is ending, no further box is shown: a handler still
    // running below the shutdown (a command inside a pause) ends quietly.
    void setEnding() { m_ending = true; }

    Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title) override;
    QString input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const QString &title, const QString &filter) override;
    void beep() override;
    void retextMessage(const QString &shownText, const QString &newText) override;

    // "Text Files (*.TXT)|*.txt|All Files (*.*)|*.*" in Qt's form, with
    // patterns that match either case: "Text Files (*.txt *.TXT);;All Files (*)".
    static QString qtFilter(const QString &filter);

private:
    QPointer<QWidget> m_parent;
    bool m_ending = false;
    // The message boxes open now, the innermost last, with the text each
    // was given.
    struct OpenBox {
        QPointer<QMessageBox> box;
        QString text;
    };
    QList<OpenBox> m_open;
};
