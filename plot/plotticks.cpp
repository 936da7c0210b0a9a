/*
 * Computes axis marks: round decimal values, elapsed times as m:ss or h:mm:ss, and local clock
 * times. The step is chosen so the span holds about maxTicks marks: 1, 2 or 5 times a power of ten
 * for numbers, a table of clock-friendly steps for times, and whole days beyond that. Time marks
 * are computed in integer milliseconds with floorDiv, so values below zero still land on multiples
 * of the step.
 */
#include "plot/plotticks.h"

#include <cmath>

namespace {

constexpr qint64 msPerDay = 86'400'000;

// The steps of time marks, in milliseconds.
constexpr qint64 timeSteps[] = {1,      2,      5,       10,      20,      50,       100,      200,      500,
                                1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,   300000,
                                600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward minus infinity: floorDiv(-7, 2) is -3 - 1 = -4.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

double niceStep(double span, int maxTicks)
{
    // Span 37 with maxTicks 5 gives raw 7.4, power 1; 1, 2 and 5 fall short, so the step is 10.
    const double raw = span / std::max(maxTicks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

qint64 timeStep(double spanMs, int maxTicks)
{
    for (const qint64 s : timeSteps) {
        // The smallest step giving at most maxTicks marks; the tolerance lets an exact fit count.
        if (spanMs / double(s) <= maxTicks + 1e-9)
            return s;
    }
    // Beyond a day a step: whole days.
    return qint64(std::ceil(spanMs / maxTicks / double(msPerDay))) * msPerDay;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString plotValueText(double value)
{
    if (std::isnan(value))
        return QString();
    return QString::number(value, 'g', 10);
}

QList<PlotTick> numberTicks(double lo, double hi, int maxTicks)
{
    QList<PlotTick> ticks;
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return ticks;
    const double step = niceStep(hi - lo, maxTicks);
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    // Step 0.05 gives log10 about -1.3, floor -2, so 2 decimals; steps of 1 or more give none.
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    // Very large values or very fine steps switch to exponent form.
    const bool exponent = std::max(std::fabs(lo), std::fabs(hi)) >= 1e7 || decimals > 6;
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1) {
        const double v = k * step;
        // -0 shows as 0.
        const double shown = std::fabs(v) < step * 1e-9 ? 0.0 : v;
        ticks.append({shown, exponent ? QString::number(shown, 'g', 6) : QString::number(shown, 'f', decimals)});
        // A cap on the number of marks, should rounding let the loop run on.
        if (ticks.size() > 4 * maxTicks + 4)
            break;
    }
    return ticks;
}

QList<PlotTick> durationTicks(double lo, double hi, int maxTicks)
{
    QList<PlotTick> ticks;
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return ticks;
    const double spanMs = (hi - lo) * 1000;
    // Under a minute and below 600 seconds, plain seconds read better than m:ss.
    if (spanMs < 60000 && hi < 600)
        return numberTicks(lo, hi, maxTicks);
    const qint64 step = timeStep(spanMs, maxTicks);
    // The first multiple of step at or after lo, in milliseconds.
    for (qint64 ms = floorDiv(qint64(std::ceil(lo * 1000)) + step - 1, step) * step; double(ms) <= hi * 1000;
         ms += step) {
        const qint64 s = floorDiv(ms, 1000);
        const qint64 a = std::llabs(s);
        const QString sign = s < 0 ? QStringLiteral("-") : QString();
        // 3725 s shows as "1:02:05", 125 s as "2:05".
        const QString text = a >= 3600 ? QStringLiteral("%1%2:%3:%4").arg(sign).arg(a / 3600).arg(twoDigits(a / 60 % 60)).arg(twoDigits(a % 60))
                                       : QStringLiteral("%1%2:%3").arg(sign).arg(a / 60).arg(twoDigits(a % 60));
        ticks.append({double(ms) / 1000, text});
    }
    return ticks;
}

QList<PlotTick> timeOfDayTicks(double lo, double hi, int maxTicks, qint64 startWallMs, int utcOffsetS)
{
    QList<PlotTick> ticks;
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return ticks;
    const qint64 zero = startWallMs + qint64(utcOffsetS) * 1000;   // local milliseconds at second 0
    const qint64 step = timeStep((hi - lo) * 1000, maxTicks);
    const qint64 first = zero + qint64(std::ceil(lo * 1000));
    const qint64 last = zero + qint64(std::floor(hi * 1000));
    // Marks are multiples of step in local milliseconds since 1970, so an hour step lands on whole
    // local hours.
    for (qint64 local = floorDiv(first + step - 1, step) * step; local <= last; local += step) {
        // The time within the local day; floorDiv keeps it in 0 .. msPerDay - 1 for times before
        // 1970 too.
        const qint64 ms = local - floorDiv(local, msPerDay) * msPerDay;
        QString text = QStringLiteral("%1:%2:%3")
                           .arg(twoDigits(ms / 3600000))
                           .arg(twoDigits(ms / 60000 % 60))
                           .arg(twoDigits(ms / 1000 % 60));
        if (step < 1000)
            text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
        // The mark's place goes back to seconds since the plot started.
        ticks.append({double(local - zero) / 1000, text});
    }
    return ticks;
}
