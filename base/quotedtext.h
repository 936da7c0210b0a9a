#pragma once

#include <QString>

// A text as a message quotes it: in double quotes, and, when it is long (a
// hand-edited store entry, a pasted answer), cut short with its length
// given, so the message stays readable and quick to show.
inline QString quotedText(const QString &text, qsizetype max = 60)
{
    if (text.size() <= max)
        return QLatin1Char('"') + text + QLatin1Char('"');
    return QStringLiteral("\"%1\u2026\" (%2 characters)").arg(text.left(max)).arg(text.size());
}
