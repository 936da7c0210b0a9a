#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The command file lives in the current directory: each test runs in a
// fresh folder of its own, and goes back where it was afterwards.
class TempWorkingFolder
{
public:
    TempWorkingFolder() : m_previous(QDir::currentPath()) { m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path()); }
    ~TempWorkingFolder() { QDir::setCurrent(m_previous); }
    bool isValid() const { return m_entered; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_entered = false;
};

// Lines of a command file whose fields are all told apart: line f of slot s
// holds "s<s>f<f>". Each line ends in CR LF.
inline QByteArray taggedLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "s" + QByteArray::number(i / 8 + 1) + "f" + QByteArray::number(i % 8 + 1) + "\r\n";
    return out;
}

inline bool writeCommandFile(const QByteArray &bytes)
{
    QFile f(QStringLiteral("transmit.dat"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray commandFileBytes()
{
    QFile f(QStringLiteral("transmit.dat"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
