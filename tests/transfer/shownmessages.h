#pragma once

#include "scriptedprompts.h"

#include <QStringList>

// The message boxes shown, each as "text | title | icon", for one comparison.
inline QStringList shownMessages(const ScriptedPrompts &prompts)
{
    QStringList out;
    for (const auto &m : prompts.messages())
        out << m.text + QStringLiteral(" | ") + m.title
                   + (m.icon == Prompts::Icon::Warning ? QStringLiteral(" | warning") : QStringLiteral(" | other"));
    return out;
}

// A warning box with the program's title, as shownMessages() writes it.
inline QString warning(const QString &text)
{
    return text + QStringLiteral(" | Velmora II | warning");
}
