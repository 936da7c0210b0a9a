/*
 * Writes numbers and times as decimal ASCII into a byte array, without a locale. Every form goes
 * through appendDigits, which builds the digits backwards in a buffer and copies them out;
 * secondsText and millisecondsText are fixed-point with scales 1000000 and 1000.
 */
#include "base/timetext.h"

void appendDigits(QByteArray &out, qint64 value, int width)
{
    char buf[24];
    int n = 0;
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out.append(buf[--n]);
}

void appendNumber(QByteArray &out, qint64 value)
{
    if (value < 0) {
        out.append('-');
        value = -value;
    }
    appendDigits(out, value, 1);
}

void appendFixed(QByteArray &out, qint64 value, qint64 scale, int decimals)
{
    if (value < 0) {
        out.append('-');
        value = -value;
    }
    appendDigits(out, value / scale, 1);
    out.append('.');
    // The remainder is padded to decimals digits, so 1005 at scale 1000 gives 1, then 005:
    // "1.005".
    appendDigits(out, value % scale, decimals);
}

void appendClockTime(QByteArray &out, qint64 secondOfDay)
{
    appendDigits(out, secondOfDay / 3600, 2);
    out.append(':');
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out.append(':');
    appendDigits(out, secondOfDay % 60, 2);
}

QByteArray secondsText(qint64 us)
{
    QByteArray out;
    appendFixed(out, us, 1000000, 6);
    return out;
}

QByteArray millisecondsText(qint64 us)
{
    QByteArray out;
    appendFixed(out, us, 1000, 3);
    return out;
}
