#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <limits>

// The wall time of session entries as text: microseconds since 1970-01-01
// UTC, shown in the local time of their moment (its UTC offset in seconds).

// ISO 8601 with microseconds and the UTC offset, in quotes, as the record
// writes it: "2025-03-14T09:26:53.589793+01:00". The date, time of day and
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

// Reads the ISO text back (without its quotes): "2025-03-14T09:26:53.589793+01:00"
// gives the microseconds since 1970 and the offset; false for any other text.
bool parseWallTime(QByteArrayView text, qint64 *wallUs, int *utcOffsetS);

// The time of day alone, "09:26:53.589793".
QByteArray timeOfDayText(qint64 wallUs, int utcOffsetS);
