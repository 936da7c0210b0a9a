/*
 * Turns session-clock microseconds into the "hh:mm:ss.zzz" texts shown beside lines. Time of day
 * shifts a time by the wall anchor and a cached local offset from UTC. The two durations go
 * through duration(). Every text is built by clockText.
 */
#include "display/linetimetext.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 usPerMs = 1000;
constexpr qint64 msPerS = 1000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward minus infinity: -1500 / 1000 gives -2, where plain / gives -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

void appendDigits(QString &out, qint64 value, int width)
{
    const QString digits = QString::number(value);
    // Zeros pad up to width; wider values are not cut.
    for (qsizetype i = digits.size(); i < width; ++i)
        out.append(QLatin1Char('0'));
    out.append(digits);
}

// "hh:mm:ss.zzz" of a count of milliseconds of 0 or more.
QString clockText(qint64 ms)
{
    QString out;
    out.reserve(LineTimeText::width);
    // Hours are not taken modulo 24, so a long duration goes past 99.
    appendDigits(out, ms / (3600 * msPerS), 2);
    out.append(QLatin1Char(':'));
    appendDigits(out, ms / (60 * msPerS) % 60, 2);
    out.append(QLatin1Char(':'));
    appendDigits(out, ms / msPerS % 60, 2);
    out.append(QLatin1Char('.'));
    appendDigits(out, ms % msPerS, 3);
    return out;
}

} // namespace

void LineTimeText::setWallAnchor(qint64 clockUs, qint64 wallUs)
{
    m_anchorClockUs = clockUs;
    m_anchorWallUs = wallUs;
}

void LineTimeText::connected(qint64 us)
{
    // Inserting at upper_bound keeps the openings ascending even when they arrive out of order.
    // Over keptConnects, the earliest go first.
    m_connects.insert(std::upper_bound(m_connects.begin(), m_connects.end(), us), us);
    while (qsizetype(m_connects.size()) > keptConnects)
        m_connects.pop_front();
}

QString LineTimeText::text(TimestampFormat format, qint64 lineUs, std::optional<qint64> previousUs) const
{
    switch (format) {
    case TimestampFormat::Off:
        break;
    case TimestampFormat::TimeOfDay:
        return timeOfDay(lineUs);
    case TimestampFormat::SinceConnect: {
        // The first opening after the line; the one before it is the last opening at or before
        // lineUs. A line at the opening's own time gives 00:00:00.000.
        const auto it = std::upper_bound(m_connects.begin(), m_connects.end(), lineUs);
        if (it == m_connects.begin())
            break;
        return duration(lineUs - *std::prev(it));
    }
    case TimestampFormat::SincePreviousLine:
        return duration(previousUs ? lineUs - *previousUs : 0);
    }
    return QString();
}

QString LineTimeText::timeOfDay(qint64 us) const
{
    const qint64 wallUs = m_anchorWallUs + (us - m_anchorClockUs);
    const qint64 second = floorDiv(wallUs, usPerMs * msPerS);
    // The offset is looked up only when the second changes, so a change of local offset is picked
    // up within a second.
    if (second != m_offsetSecond) {
        m_offsetSecond = second;
        m_offsetS = QDateTime::fromSecsSinceEpoch(second).offsetFromUtc();
    }
    const qint64 localMs = floorDiv(wallUs, usPerMs) + qint64(m_offsetS) * msPerS;
    const qint64 msPerDay = 24 * 3600 * msPerS;
    // Folds into one day: localMs -1000 gives floorDiv -1, and -1000 + 86400000 reads
    // 23:59:59.000.
    return clockText(localMs - floorDiv(localMs, msPerDay) * msPerDay);
}

QString LineTimeText::duration(qint64 us)
{
    if (us < 0)
        return QLatin1Char('-') + clockText(floorDiv(-us, usPerMs));
    return clockText(floorDiv(us, usPerMs));
}
