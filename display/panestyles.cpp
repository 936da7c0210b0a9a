/*
 * Keeps a pane's colours as style changes on absolute positions: append() lays each run down at
 * its place, and runsIn() turns the changes into gap-free stretches.
 */
#include "display/panestyles.h"

void PaneStyles::append(qint64 at, const QList<StyleRun> &runs)
{
    for (const StyleRun &run : runs)
        m_runs.set(at + run.offset, at + run.offset + run.length, run.style);
}

QList<StyleRun> PaneStyles::runsIn(qint64 from, qint64 to) const
{
    QList<StyleRun> out;
    if (from >= to)
        return out;
    const auto &changes = m_runs.changes();
    // The change before the first one after from is the style at from; none before means the
    // pane's own colours.
    auto it = std::upper_bound(changes.begin(), changes.end(), from,
                               [](qint64 p, const PositionRuns<TextStyle>::Change &c) { return p < c.pos; });
    qint64 pos = from;
    TextStyle style = it == changes.begin() ? TextStyle() : std::prev(it)->value;
    for (; it != changes.end() && it->pos < to; ++it) {
        out.append({qsizetype(pos), qsizetype(it->pos - pos), style});
        pos = it->pos;
        style = it->value;
    }
    // The last stretch always ends at to, so a non-empty range gives at least one run.
    out.append({qsizetype(pos), qsizetype(to - pos), style});
    return out;
}
