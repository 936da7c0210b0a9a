#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The settings store of the test: "Velmora II.ini" in the per-test
// $XDG_CONFIG_HOME that the test harness sets.
inline QString iniPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Velmora II.ini"));
}

inline bool writeIni(const QByteArray &text)
{
    QDir().mkpath(QFileInfo(iniPath()).path());
    QFile f(iniPath());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}
