/*
 * Formats and parses session wall times, held as microseconds since the 1970 epoch plus a UTC
 * offset in seconds. WallTimeText keeps two one-second caches: the local offset of the last second
 * looked up, and the date-time text of the last second and offset formatted. Entries within the
 * same second then only add their microsecond and offset digits. parseWallTime reverses the
 * written form with its quotes removed.
 */
#include "transfer/walltime.h"

#include "base/timetext.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

constexpr qint64 usPerS = 1000000;
constexpr qint64 secondsPerDay = 86400;

// Rounds toward negative infinity: floorDiv(-1, 1000000) is -1 where plain division gives 0, so a
// time before 1970 still gets a microsecond part in 0..999999.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Gives -1 as soon as any of the count characters is not a digit; the caller has already checked
// the text's length, so at + i stays inside it.
int digitsAt(QByteArrayView s, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = s[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

int WallTimeText::offsetAt(qint64 wallUs)
{
    cacheSecond(floorDiv(wallUs, usPerS));
    return m_offset;
}

void WallTimeText::cacheSecond(qint64 second)
{
    if (second == m_second)
        return;
    m_second = second;
    m_offset = QDateTime::fromSecsSinceEpoch(second).offsetFromUtc();
}

void WallTimeText::append(QByteArray &out, qint64 wallUs, int utcOffsetS)
{
    const qint64 second = floorDiv(wallUs, usPerS);
    if (second != m_textSecond || utcOffsetS != m_textOffset) {
        m_textSecond = second;
        m_textOffset = utcOffsetS;
        // Shifting the second by the offset and formatting in UTC gives the local wall-clock
        // fields without a time-zone lookup.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second + utcOffsetS, QTimeZone::utc());
        m_text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    }
    out.append('"');
    out.append(m_text);
    out.append('.');
    appendDigits(out, wallUs - second * usPerS, 6);
    // The sign is written apart from the magnitude: -5400 becomes "-" then 01 and 30, giving
    // "-01:30".
    const int offset = utcOffsetS < 0 ? -utcOffsetS : utcOffsetS;
    out.append(utcOffsetS < 0 ? '-' : '+');
    appendDigits(out, offset / 3600, 2);
    out.append(':');
    appendDigits(out, offset / 60 % 60, 2);
    out.append('"');
}

QByteArray timeOfDayText(qint64 wallUs, int utcOffsetS)
{
    const qint64 second = floorDiv(wallUs, usPerS);
    // The second modulo keeps the result in 0..86399 even when second plus offset is negative: -1
    // gives 86399, which is 23:59:59.
    const qint64 local = ((second + utcOffsetS) % secondsPerDay + secondsPerDay) % secondsPerDay;
    QByteArray out;
    appendClockTime(out, local);
    out.append('.');
    appendDigits(out, wallUs - second * usPerS, 6);
    return out;
}

bool parseWallTime(QByteArrayView t, qint64 *wallUs, int *offsetS)
{
    if (t.size() != 32 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.'
        || (t[26] != '+' && t[26] != '-') || t[29] != ':')
        return false;
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
    const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
    const int micro = digitsAt(t, 20, 6), offH = digitsAt(t, 27, 2), offM = digitsAt(t, 30, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || micro < 0 || offH < 0 || offM < 0)
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid() || offH > 23 || offM > 59)
        return false;
    const int offset = (t[26] == '-' ? -1 : 1) * (offH * 3600 + offM * 60);
    // The fields are read as if they were UTC and the offset then taken away: 10:00:00+01:00 gives
    // 09:00:00 UTC.
    const qint64 localSeconds = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    *wallUs = (localSeconds - offset) * usPerS + micro;
    *offsetS = offset;
    return true;
}
