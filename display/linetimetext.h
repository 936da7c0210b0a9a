#pragma once

#include "base/terminaloptions.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <limits>
#include <optional>


// The text of a line's time, to the millisecond (rounded down), from times
// in microseconds on the session clock:
// - Time of Day: the local time "hh:mm:ss.zzz", the wall time worked out as
//   the session record does it, from one reading of the wall clock at a
//   known clock time plus the clock's time since then; given the record's
//   reading, the two agree to the microsecond;
// - Since Connect: "hh:mm:ss.zzz" since the port was opened (the last time
//   before the line), hours going past 99 if need be;
// - Since Previous Line: the same since the previous line's time; the first
//   line shows 00:00:00.000.
class LineTimeText
{
public:
    // Every text is this wide, below 100 hours.
    static constexpr int width = 12;

    // The wall time (microseconds since the epoch) at clock time clockUs.
    void setWallAnchor(qint64 clockUs, qint64 wallUs);

    // The port was opened at clock time us. The last openings are kept.
    void connected(qint64 us);
    static constexpr qsizetype keptConnects = 1024;

    // The text for a line with the time lineUs; previousUs is the time of
    // the line before it that has one. Empty for Off, and for Since Connect
    // when the line came before any opening kept.
    QString text(TimestampFormat format, qint64 lineUs, std::optional<qint64> previousUs) const;

    QString timeOfDay(qint64 us) const;
    // A duration as "hh:mm:ss.zzz"; a negative one with a leading '-'.
    static QString duration(qint64 us);

private:
    qint64 m_anchorClockUs = 0;
    qint64 m_anchorWallUs = 0;
    std::deque<qint64> m_connects;
    // The offset from UTC of local time in the last second asked for.
    mutable qint64 m_offsetSecond = std::numeric_limits<qint64>::min();
    mutable int m_offsetS = 0;
};
