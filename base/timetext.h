#pragma once

#include <QByteArray>

// Numbers and times as the program writes them, without a locale.

// value (0 or more) in decimal, with leading zeros up to width digits.
void appendDigits(QByteArray &out, qint64 value, int width);
// value in decimal, with "-" when negative.
void appendNumber(QByteArray &out, qint64 value);
// value / scale with exactly decimals digits after the point, scale being
// 10^decimals: appendFixed(out, 1500, 1000, 3) gives "1.500".
void appendFixed(QByteArray &out, qint64 value, qint64 scale, int decimals);
// A time of day, "HH:MM:SS", from the seconds since midnight (0-86399).
void appendClockTime(QByteArray &out, qint64 secondOfDay);

// Seconds with six decimals and milliseconds with three, from microseconds.
QByteArray secondsText(qint64 us);
QByteArray millisecondsText(qint64 us);
