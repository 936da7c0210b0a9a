#pragma once

#include "base/prompts.h"

#include <QTextStream>

// Questions without a person to answer them: each message is written to
// standard error and answered with the button that goes on without waiting
// or retrying (OK, Ignore, or Cancel where the box has one); an input box
// takes its default text and a file dialog is cancelled.
class TerminalPrompts : public Prompts
{
public:
    explicit TerminalPrompts(FILE *stream = stderr) : m_out(stream) {}

    Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title) override;
    QString input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const QString &title, const QString &filter) override;
    void beep() override {}

    // The answer a box with these buttons gets.
    static Answer answerFor(Buttons buttons);

private:
    QTextStream m_out;
};
