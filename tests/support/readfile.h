#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file's whole content, or a marker no test expects when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
