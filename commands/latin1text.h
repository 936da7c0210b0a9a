#pragma once

#include <QByteArray>
#include <QString>

// Command texts are bytes, one per character; the boxes that show them hold
// the same characters as Latin-1, which maps every byte to a character and
// back. A character typed that Latin-1 lacks becomes "?".
inline QString latin1ToBox(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

inline QByteArray boxToLatin1(const QString &text)
{
    return text.toLatin1();
}
