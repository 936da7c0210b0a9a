/*
 * Answers prompts with no person present: text is written to the stream, and a fixed answer comes
 * back at once.
 */
#include "app/terminalprompts.h"

Prompts::Answer TerminalPrompts::answerFor(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::AbortRetryIgnore:
        return Answer::Ignore;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel:
        break;
    }
    // OkCancel, YesNoCancel and RetryCancel fall through to Cancel.
    return Answer::Cancel;
}

Prompts::Answer TerminalPrompts::message(const QString &text, Icon, Buttons buttons, const QString &)
{
    m_out << text << '\n';
    m_out.flush();
    return answerFor(buttons);
}

QString TerminalPrompts::input(const QString &prompt, const QString &, const QString &defaultText)
{
    // The default is written after the prompt and taken as the answer.
    m_out << prompt << ' ' << defaultText << '\n';
    m_out.flush();
    return defaultText;
}

std::optional<QString> TerminalPrompts::openFile(const QString &, const QString &)
{
    return std::nullopt;
}
