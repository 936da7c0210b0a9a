#pragma once

#include "display/positionruns.h"

#include <QByteArrayView>
#include <limits>
#include <optional>

// When each character of a pane came from the line: the time of the read
// that brought it (right pane) or of the write that sent it (left pane), in
// microseconds on the clock the session record takes its times from, so the
// pane and the record agree to the microsecond. Text the program adds itself
// (the empty lines that level the panes, a character moved over from the
// other pane) has no time.
//
// A line's time is the time of its first character that has one; a line
// with none shows no time. Positions are on the pane's absolute scale
// (PaneText::front()), and the times follow the text as PaneStyles do the
// colours: a cut at the start drops the times of what was cut (a line cut
// in its middle shows the time of its first character still there), and
// there are never more times kept than characters.
class LineTimes
{
public:
    // Text from the line was added on [from, to) at clock time us.
    void stamp(qint64 from, qint64 to, qint64 us) { m_times.set(from, to, us); }

    // The pane's text now stands on [front, end).
    void follow(qint64 front, qint64 end) { m_times.follow(front, end); }
    // The user replaced removed characters at pos by inserted ones, which
    // have no time.
    void edit(qint64 pos, qint64 removed, qint64 inserted) { m_times.edit(pos, removed, inserted, noTime); }
    void toHexForm(qint64 oldFront, qint64 newFront) { m_times.toHexForm(oldFront, newFront); }
    void fromHexForm(QByteArrayView hexText, qint64 oldFront, qint64 newFront)
    {
        m_times.fromHexForm(hexText, oldFront, newFront);
    }

    std::optional<qint64> timeAt(qint64 pos) const { return known(m_times.valueAt(pos)); }

    // The time of the line (or HEX row) that stands on [from, to).
    std::optional<qint64> lineTime(qint64 from, qint64 to) const;

    // The time of the last line before the line that starts at lineStart
    // that has one; text is the pane's text, standing from front, whose
    // lines end at CR LF.
    std::optional<qint64> previousLineTime(QByteArrayView text, qint64 front, qint64 lineStart) const;

    // Times kept.
    qsizetype size() const { return m_times.size(); }
    void clear() { m_times.clear(); }

private:
    static constexpr qint64 noTime = std::numeric_limits<qint64>::min();
    static std::optional<qint64> known(qint64 us)
    {
        return us == noTime ? std::nullopt : std::optional<qint64>(us);
    }

    PositionRuns<qint64> m_times{noTime};
};
