#pragma once

#include <QList>
#include <QString>

// Where an axis gets its marks and what they say.
struct PlotTick
{
    double value;
    QString label;
};

// Round values (steps of 1, 2 or 5 times a power of ten) in [lo, hi], at
// most about maxTicks of them.
QList<PlotTick> numberTicks(double lo, double hi, int maxTicks);

// Seconds since the plot started, in steps of round seconds, minutes or
// hours: "12.5", "45", "2:30", "1:05:00".
QList<PlotTick> durationTicks(double lo, double hi, int maxTicks);

// The same seconds shown as the local time of day ("23:59:50", "00:00:00",
// with milliseconds when the steps are shorter than a second): second 0 is
// startWallMs (milliseconds since 1970, UTC), and local time is utcOffsetS
// ahead of UTC. Marks fall on round local times, across midnight too.
QList<PlotTick> timeOfDayTicks(double lo, double hi, int maxTicks, qint64 startWallMs, int utcOffsetS);

// The text of a value as the hover and the axis show it.
QString plotValueText(double value);
