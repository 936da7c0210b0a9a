#pragma once

#include "fakeport.h"

#include <QStringList>

// The port's writes as the tables spell them: printable characters as they
// are, other bytes and spaces as <XX>, then "@" and the milliseconds since
// `start`; writes separated by spaces. An empty write is just "@ms".
inline QString writeTimeline(const FakePort &port, qint64 start)
{
    QStringList out;
    for (qsizetype i = 0; i < port.writes.size(); ++i) {
        QString s;
        for (char c : port.writes.at(i)) {
            const auto u = uchar(c);
            s += u > 0x20 && u < 0x7f && c != '<' && c != '@'
                     ? QString(QLatin1Char(c))
                     : QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        }
        out << s + QLatin1Char('@') + QString::number(port.writeTimes.at(i) - start);
    }
    return out.join(QLatin1Char(' '));
}
