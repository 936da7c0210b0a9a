#pragma once

#include "display/textstyle.h"

#include <QString>
#include <QStringList>

// Styled text in a few characters, for comparing with what a test expects:
// each run as its style in braces and its text, "{}" for the pane's own
// colours; "fg1" a palette foreground, "bg#ff8000" a 24-bit background, "b"
// bold, "u" underlined. Control characters and bytes above 0x7E as \xNN.
inline QString describeStyle(const TextStyle &s)
{
    const auto colour = [](const char *name, const TextColour &c) -> QString {
        switch (c.kind()) {
        case TextColour::Kind::Default: return QString();
        case TextColour::Kind::Palette: return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(c.index());
        case TextColour::Kind::Rgb:
            return QStringLiteral("%1#%2").arg(QLatin1String(name)).arg(c.rgbValue(), 6, 16, QLatin1Char('0'));
        }
        return QString();
    };
    QStringList parts;
    parts << colour("fg", s.foreground) << colour("bg", s.background);
    if (s.bold)
        parts << QStringLiteral("b");
    if (s.underline)
        parts << QStringLiteral("u");
    parts.removeAll(QString());
    return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
}

inline QString describeBytes(QByteArrayView bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E)
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

inline QString describe(const StyledText &t)
{
    QString out;
    qsizetype covered = 0;
    for (const StyleRun &run : t.runs) {
        if (run.offset != covered || run.length <= 0)
            return QStringLiteral("runs do not cover the text at %1").arg(covered);
        out += describeStyle(run.style) + describeBytes(QByteArrayView(t.text).sliced(run.offset, run.length));
        covered += run.length;
    }
    if (covered != t.text.size())
        return QStringLiteral("runs cover %1 of %2 characters").arg(covered).arg(t.text.size());
    for (qsizetype i = 1; i < t.runs.size(); ++i) {
        if (t.runs[i].style == t.runs[i - 1].style)
            return QStringLiteral("neighbouring runs alike at %1").arg(t.runs[i].offset);
    }
    return out;
}
