/*
 * Stores rows in a deque of chunks of chunkRows rows, numbered from m_first to m_end; every chunk
 * but the last is full, so a row's chunk is found by division. Each chunk holds the rows' times
 * and, per series, a SeriesChunk made only when the series first has a value there. A SeriesChunk
 * keeps min and max for blocks of l1 and l2 rows and for the whole chunk, so range queries and
 * value searches skip whole blocks.
 */
#include "plot/plothistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

struct PlotHistory::SeriesChunk
{
    std::array<double, chunkRows> values;
    // An empty block keeps min inf and max -inf, so min > max means no value in it; first and last
    // rely on this.
    std::array<double, chunkRows / l1> min1, max1;
    std::array<double, chunkRows / l2> min2, max2;
    double min = inf;
    double max = -inf;

    SeriesChunk()
    {
        values.fill(noValue);
        min1.fill(inf);
        max1.fill(-inf);
        min2.fill(inf);
        max2.fill(-inf);
    }

    // Rows are written once, so the bounds only widen; a NaN is stored but leaves them as they
    // are.
    void set(int i, double v)
    {
        values[size_t(i)] = v;
        if (std::isnan(v))
            return;
        const auto widen = [v](double &lo, double &hi) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        };
        widen(min1[size_t(i / l1)], max1[size_t(i / l1)]);
        widen(min2[size_t(i / l2)], max2[size_t(i / l2)]);
        widen(min, max);
    }

    // Min and max over [i, j), j no further than the rows filled.
    void range(int i, int j, double &lo, double &hi) const
    {
        const auto take = [&](double a, double b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        };
        const auto raw = [&](int k) {
            const double v = values[size_t(k)];
            if (!std::isnan(v))
                take(v, v);
        };
        if (i == 0 && j == chunkRows) {
            take(min, max);
            return;
        }
        // Single rows up to an l1 boundary, l1 blocks up to an l2 boundary, whole l2 blocks, then
        // l1 blocks and single rows for the tail.
        while (i < j && i % l1)
            raw(i++);
        while (i + l1 <= j && i % l2) {
            take(min1[size_t(i / l1)], max1[size_t(i / l1)]);
            i += l1;
        }
        while (i + l2 <= j) {
            take(min2[size_t(i / l2)], max2[size_t(i / l2)]);
            i += l2;
        }
        while (i + l1 <= j) {
            take(min1[size_t(i / l1)], max1[size_t(i / l1)]);
            i += l1;
        }
        while (i < j)
            raw(i++);
    }

    // The first (or last) index in [i, j) with a value, skipping blocks
    // that hold none; -1 when none.
    int first(int i, int j) const
    {
        while (i < j) {
            // A block is skipped only when it starts at i and lies wholly before j.
            if (i % l2 == 0 && i + l2 <= j && min2[size_t(i / l2)] > max2[size_t(i / l2)]) {
                i += l2;
            } else if (i % l1 == 0 && i + l1 <= j && min1[size_t(i / l1)] > max1[size_t(i / l1)]) {
                i += l1;
            } else {
                if (!std::isnan(values[size_t(i)]))
                    return i;
                ++i;
            }
        }
        return -1;
    }
    int last(int i, int j) const
    {
        while (j > i) {
            // Here j is an exclusive end, so the block ending at j has index j / l2 - 1.
            if (j % l2 == 0 && j - l2 >= i && min2[size_t(j / l2 - 1)] > max2[size_t(j / l2 - 1)]) {
                j -= l2;
            } else if (j % l1 == 0 && j - l1 >= i && min1[size_t(j / l1 - 1)] > max1[size_t(j / l1 - 1)]) {
                j -= l1;
            } else {
                --j;
                if (!std::isnan(values[size_t(j)]))
                    return j;
            }
        }
        return -1;
    }
};

struct PlotHistory::Chunk
{
    qint64 first = 0;   // the number of its first row
    int rows = 0;
    // Times exist for every row; a series pointer stays null while the series has no value in this
    // chunk.
    std::array<qint64, chunkRows> times;
    std::array<std::unique_ptr<SeriesChunk>, maxSeries> series;
};

PlotHistory::PlotHistory(qint64 capacity) : m_capacity(std::max<qint64>(capacity, chunkRows))
{
}

PlotHistory::~PlotHistory() = default;

void PlotHistory::append(qint64 timeNs, const double *values, int count)
{
    if (m_chunks.empty() || m_chunks.back()->rows == chunkRows) {
        auto c = std::make_unique<Chunk>();
        c->first = m_end;
        m_chunks.push_back(std::move(c));
        // At least the capacity stays after the oldest chunk goes.
        while (m_chunks.size() > 1 && m_end + 1 - m_chunks[1]->first >= m_capacity) {
            m_chunks.pop_front();
            m_first = m_chunks.front()->first;
        }
    }
    Chunk &c = *m_chunks.back();
    const int i = c.rows;
    // Times never go back, also across chunks, so the binary searches of rowAtTime hold: times 10
    // then 8 are kept as 10, 10. The previous chunk is full, so its times.back() is its last row.
    c.times[size_t(i)] = i > 0 ? std::max(timeNs, c.times[size_t(i - 1)])
                               : (m_chunks.size() > 1 ? std::max(timeNs, m_chunks[m_chunks.size() - 2]->times.back())
                                                      : timeNs);
    for (int s = 0; s < std::min(count, maxSeries); ++s) {
        if (!c.series[size_t(s)]) {
            // A series with no value yet in this chunk gets no SeriesChunk for a NaN.
            if (std::isnan(values[s]))
                continue;
            c.series[size_t(s)] = std::make_unique<SeriesChunk>();
        }
        c.series[size_t(s)]->set(i, values[s]);
    }
    ++c.rows;
    ++m_end;
}

void PlotHistory::clear()
{
    m_chunks.clear();
    m_first = m_end = 0;
}

const PlotHistory::Chunk *PlotHistory::chunkOf(qint64 row) const
{
    if (row < m_first || row >= m_end)
        return nullptr;
    // Division finds the chunk because chunks are consecutive and all but the last are full.
    return m_chunks[size_t((row - m_first) / chunkRows)].get();
}

bool PlotHistory::hasSeries(int series) const
{
    if (series < 0 || series >= maxSeries)
        return false;
    return std::any_of(m_chunks.begin(), m_chunks.end(),
                       [series](const std::unique_ptr<Chunk> &c) { return c->series[size_t(series)] != nullptr; });
}

qint64 PlotHistory::timeAt(qint64 row) const
{
    const Chunk *c = chunkOf(row);
    return c ? c->times[size_t(row - c->first)] : 0;
}

double PlotHistory::valueAt(int series, qint64 row) const
{
    const Chunk *c = chunkOf(row);
    if (!c || series < 0 || series >= maxSeries || !c->series[size_t(series)])
        return noValue;
    return c->series[size_t(series)]->values[size_t(row - c->first)];
}

// Gives the first row in [from, to) whose time is at least timeNs, or to when there is none; an
// empty range gives the larger of its clamped ends.
qint64 PlotHistory::rowAtTime(qint64 timeNs, qint64 from, qint64 to) const
{
    from = std::max(from, m_first);
    to = std::min(to, m_end);
    if (from >= to)
        return std::max(from, to);
    // The chunk: the last one whose first time is below timeNs.
    const size_t a = size_t((from - m_first) / chunkRows);
    const size_t b = size_t((to - 1 - m_first) / chunkRows) + 1;
    const auto begin = m_chunks.begin() + qsizetype(a);
    const auto end = m_chunks.begin() + qsizetype(b);
    auto it = std::partition_point(begin, end, [timeNs](const std::unique_ptr<Chunk> &c) { return c->times[0] < timeNs; });
    // partition_point finds the first chunk starting at or after timeNs; the row may lie in the
    // chunk before it, so the search starts there and goes on when a chunk holds none.
    if (it != begin)
        --it;
    for (; it != end; ++it) {
        const Chunk &c = **it;
        const qint64 lo = std::max(from, c.first) - c.first;
        const qint64 hi = std::min(to, c.first + c.rows) - c.first;
        const auto t = std::lower_bound(c.times.begin() + lo, c.times.begin() + hi, timeNs);
        if (t != c.times.begin() + hi)
            return c.first + (t - c.times.begin());
    }
    return to;
}

PlotHistory::MinMax PlotHistory::range(int series, qint64 from, qint64 to) const
{
    // inf and -inf stay when no value lies in the range, so min > max tells the caller it is
    // empty.
    MinMax out{inf, -inf};
    from = std::max(from, m_first);
    to = std::min(to, m_end);
    if (series < 0 || series >= maxSeries)
        return out;
    while (from < to) {
        const Chunk &c = *chunkOf(from);
        const qint64 stop = std::min(to, c.first + c.rows);
        if (const SeriesChunk *s = c.series[size_t(series)].get())
            s->range(int(from - c.first), int(stop - c.first), out.min, out.max);
        // Each step ends at the next chunk start, so only the first chunk is entered partway.
        from = c.first + chunkRows;
    }
    return out;
}

qint64 PlotHistory::firstValueRow(int series, qint64 from, qint64 to) const
{
    from = std::max(from, m_first);
    to = std::min(to, m_end);
    if (series < 0 || series >= maxSeries)
        return -1;
    while (from < to) {
        const Chunk &c = *chunkOf(from);
        const qint64 stop = std::min(to, c.first + c.rows);
        if (const SeriesChunk *s = c.series[size_t(series)].get()) {
            // A chunk whose bounds are still inf and -inf holds only NaN and is passed over.
            if (s->min <= s->max) {
                const int i = s->first(int(from - c.first), int(stop - c.first));
                if (i >= 0)
                    return c.first + i;
            }
        }
        from = c.first + chunkRows;
    }
    return -1;
}

qint64 PlotHistory::lastValueRow(int series, qint64 from, qint64 to) const
{
    from = std::max(from, m_first);
    to = std::min(to, m_end);
    if (series < 0 || series >= maxSeries)
        return -1;
    while (to > from) {
        const Chunk &c = *chunkOf(to - 1);
        const qint64 start = std::max(from, c.first);
        if (const SeriesChunk *s = c.series[size_t(series)].get()) {
            if (s->min <= s->max) {
                const int i = s->last(int(start - c.first), int(to - c.first));
                if (i >= 0)
                    return c.first + i;
            }
        }
        to = c.first;
    }
    return -1;
}

// Counts the chunk and series structures only, not the deque or its pointers.
qint64 PlotHistory::memoryBytes() const
{
    qint64 bytes = 0;
    for (const auto &c : m_chunks) {
        bytes += qint64(sizeof(Chunk));
        for (const auto &s : c->series) {
            if (s)
                bytes += qint64(sizeof(SeriesChunk));
        }
    }
    return bytes;
}
