#include "display/linetimes.h"

namespace {

// Where the line that holds absolute position pos starts: just after the
// nearest CR LF before it, or at the front of the text.
qint64 lineStartOf(QByteArrayView text, qint64 front, qint64 pos)
{
    for (qint64 i = pos - front; i >= 2; --i) {
        if (text[i - 1] == '\n' && text[i - 2] == '\r')
            return front + i;
    }
    return front;
}

} // namespace

std::optional<qint64> LineTimes::lineTime(qint64 from, qint64 to) const
{
    const qint64 first = m_times.firstSet(from, to);
    return first < to ? timeAt(first) : std::nullopt;
}

std::optional<qint64> LineTimes::previousLineTime(QByteArrayView text, qint64 front, qint64 lineStart) const
{
    // The last character before the line that has a time belongs to the
    // line wanted; that line's time is its first timed character's.
    const auto &changes = m_times.changes();
    auto it = std::lower_bound(changes.begin(), changes.end(), lineStart,
                               [](const PositionRuns<qint64>::Change &c, qint64 p) { return c.pos < p; });
    // The change in effect at lineStart - 1, then back to one with a time.
    qint64 last = -1;
    while (it != changes.begin()) {
        --it;
        if (it->value != noTime) {
            // Its stretch runs up to the next change, or to lineStart.
            const auto next = std::next(it);
            last = (next == changes.end() || next->pos >= lineStart ? lineStart : next->pos) - 1;
            break;
        }
    }
    if (last < front || last < 0)
        return std::nullopt;
    const qint64 start = lineStartOf(text, front, last);
    return lineTime(start, lineStart);
}
