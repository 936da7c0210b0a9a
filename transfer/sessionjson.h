#pragma once

#include "base/result.h"
#include "transfer/sessionentry.h"

#include <QByteArray>
#include <QByteArrayView>

// The local wall time of an entry in ISO 8601 with microseconds and the UTC
// offset, e.g. "2025-03-14T09:26:53.589793+01:00". The date, time of day and
// offset are worked out once a second; the rest is arithmetic.
class WallTimeText
{
public:
    // The offset from UTC of local time at that moment, in seconds.
    int offsetAt(qint64 wallUs);
    void append(QByteArray &out, qint64 wallUs, int utcOffsetS);

private:
    void cacheSecond(qint64 second);

    qint64 m_second = std::numeric_limits<qint64>::min();
    int m_offset = 0;
    QByteArray m_text;   // "yyyy-MM-ddTHH:mm:ss" of the cached second in its offset
    int m_textOffset = 0;
    qint64 m_textSecond = std::numeric_limits<qint64>::min();
};

// Appends the entry as one line of JSON (UTF-8, no line break inside, '\n'
// at the end).
void appendJsonLine(QByteArray &out, const SessionEntry &entry, WallTimeText &wall);

// Reads one line of a record back into an entry; the line may end in "\n" or
// "\r\n". A line that is not an entry of the record fails with the reason.
Result parseJsonLine(QByteArrayView line, SessionEntry *entry);

// Times as the record writes them: seconds with six decimals, milliseconds
// with three, from microseconds.
QByteArray secondsText(qint64 us);
QByteArray millisecondsText(qint64 us);
