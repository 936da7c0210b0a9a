/*
 * Reduces a history's rows to pixel columns. The constructor finds, column by column, the first
 * row of each column and keeps these in m_bounds. reduce then asks the history's levels for one
 * series' minimum, maximum, first and last value over each column's rows. It also looks up to
 * edgeSearchRows rows beyond each side of the view for the nearest value. xySampleRows picks a
 * bounded set of rows for X-Y plots, one that changes little as rows arrive.
 */
#include "plot/plotreduction.h"

#include "plot/plothistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

PlotReduction::PlotReduction(const PlotHistory &history, PlotXKind kind, double x0, double x1, int width,
                             qint64 rowLimit)
    : m_history(history),
      m_kind(kind),
      m_x0(x0),
      m_x1(x1 > x0 ? x1 : x0 + 1e-9),
      m_width(std::max(width, 1)),
      m_first(history.firstRow()),
      m_end(std::min(history.endRow(), std::max(rowLimit, history.firstRow())))
{
    m_bounds.resize(size_t(m_width) + 1);
    qint64 from = m_first;
    // Each search starts where the previous column's rows began, since columns rise with the row;
    // c == m_width gives the end of the last column, so m_bounds[0] and m_bounds[width] enclose
    // the view.
    for (int c = 0; c <= m_width; ++c) {
        from = firstRowAtColumn(c, from, m_end);
        m_bounds[size_t(c)] = from;
    }
}

double PlotReduction::xOf(qint64 row) const
{
    // Times are kept in nanoseconds and shown in seconds.
    return m_kind == PlotXKind::Time ? double(m_history.timeAt(row)) / 1e9 : double(row);
}

double PlotReduction::columnOf(double x) const
{
    return (x - m_x0) / (m_x1 - m_x0) * m_width;
}

// With x0 = 0, x1 = 10 and width 5, x = 3 gives column 1.5 and index 1, while x = 10 gives 5 but
// is put in column 4.
double PlotReduction::columnIndex(double x) const
{
    // The right edge belongs to the last column, so the newest row shows.
    return x == m_x1 ? m_width - 1 : std::floor(columnOf(x));
}

qint64 PlotReduction::firstRowAtColumn(double c, qint64 from, qint64 to) const
{
    // Rows are in order of X, so their columns are too.
    qint64 lo = from;
    qint64 hi = to;
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (columnIndex(xOf(mid)) < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void PlotReduction::reduce(int series, PlotReducedSeries &out) const
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Every column starts empty (min infinite, max minus infinite), so columns without rows or
    // values stay !any().
    out.columns.assign(size_t(m_width), PlotColumn{0, 0, inf, -inf});
    for (int c = 0; c < m_width; ++c) {
        const qint64 a = m_bounds[size_t(c)];
        const qint64 b = m_bounds[size_t(c) + 1];
        if (a >= b)
            continue;
        const PlotHistory::MinMax mm = m_history.range(series, a, b);
        if (!mm.any())
            continue;
        PlotColumn &col = out.columns[size_t(c)];
        col.min = mm.min;
        col.max = mm.max;
        // range found a value here, so both searches find a row.
        col.first = m_history.valueAt(series, m_history.firstValueRow(series, a, b));
        col.last = m_history.valueAt(series, m_history.lastValueRow(series, a, b));
    }
    const qint64 start = m_bounds.front();
    const qint64 stop = m_bounds.back();
    // The look-back stops at edgeSearchRows rows and at the first kept row; -1 means no value
    // there.
    const qint64 before = m_history.lastValueRow(series, std::max(m_first, start - edgeSearchRows), start);
    out.hasBefore = before >= 0;
    if (out.hasBefore) {
        out.beforeX = columnOf(xOf(before));
        out.beforeValue = m_history.valueAt(series, before);
    }
    const qint64 after = m_history.firstValueRow(series, stop, std::min(m_end, stop + edgeSearchRows));
    out.hasAfter = after >= 0;
    if (out.hasAfter) {
        out.afterX = columnOf(xOf(after));
        out.afterValue = m_history.valueAt(series, after);
    }
}

std::vector<qint64> xySampleRows(qint64 from, qint64 to, qint64 bound)
{
    std::vector<qint64> rows;
    if (to <= from || bound <= 0)
        return rows;
    if (to - from <= bound) {
        for (qint64 r = from; r < to; ++r)
            rows.push_back(r);
        return rows;
    }
    // With from 0, to 1000 and bound 100: 50 recent rows, olderEnd 950, room 50; stride 16 gives
    // 60 older rows, too many, so stride 32 gives 30, 80 rows in all.
    const qint64 recent = bound / 2;
    const qint64 olderEnd = to - recent;
    const qint64 room = bound - recent;
    qint64 stride = 1;
    // Multiples of stride in [from, olderEnd).
    const auto count = [&](qint64 s) { return (olderEnd - 1) / s - (from + s - 1) / s + 1; };
    while (count(stride) > room)
        stride *= 2;
    // The first multiple of stride at or after from: the older rows are fixed multiples, not
    // offsets from from.
    for (qint64 r = (from + stride - 1) / stride * stride; r < olderEnd; r += stride)
        rows.push_back(r);
    for (qint64 r = olderEnd; r < to; ++r)
        rows.push_back(r);
    return rows;
}
