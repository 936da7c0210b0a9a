#pragma once

#include <QtGlobal>

#include <array>
#include <deque>
#include <memory>

// The rows the plot has read: each line's time and one value per series
// (NaN where the line had none), numbered from 0 at the start. At least
// capacity rows are kept; then the oldest are dropped, a chunk at a time.
//
// Beside the values each series keeps their minimum and maximum over blocks
// of 16, 256 and 4096 rows, updated as rows come, so the minimum, maximum,
// first and last value over any run of rows take a number of steps that
// depends on the levels, not on the length of the run.
class PlotHistory
{
public:
    static constexpr int maxSeries = 32;
    static constexpr qint64 defaultCapacity = 2'000'000;
    static constexpr int chunkRows = 4096;

    explicit PlotHistory(qint64 capacity = defaultCapacity);
    ~PlotHistory();
    PlotHistory(const PlotHistory &) = delete;
    PlotHistory &operator=(const PlotHistory &) = delete;

    // One row: its time (nanoseconds since the plot started, never less than
    // the row before's) and values[s] for series s < count.
    void append(qint64 timeNs, const double *values, int count);
    // Everything goes; the rows are numbered from 0 again.
    void clear();

    qint64 capacity() const { return m_capacity; }
    // The rows kept are [firstRow(), endRow()); the first firstRow() rows
    // were dropped.
    qint64 firstRow() const { return m_first; }
    qint64 endRow() const { return m_end; }
    qint64 rows() const { return m_end - m_first; }
    qint64 dropped() const { return m_first; }
    // Whether the series ever had a value among the rows kept.
    bool hasSeries(int series) const;

    qint64 timeAt(qint64 row) const;
    double valueAt(int series, qint64 row) const;

    // The first row in [from, to) whose time is at least timeNs; to when none.
    qint64 rowAtTime(qint64 timeNs, qint64 from, qint64 to) const;

    struct MinMax
    {
        double min;
        double max;
        bool any() const { return min <= max; }
    };
    // Over the rows [from, to) kept: no value gives min > max.
    MinMax range(int series, qint64 from, qint64 to) const;
    // The first and the last row in [from, to) where the series has a value;
    // -1 when none.
    qint64 firstValueRow(int series, qint64 from, qint64 to) const;
    qint64 lastValueRow(int series, qint64 from, qint64 to) const;

    // Bytes held for the rows.
    qint64 memoryBytes() const;

private:
    static constexpr int l1 = 16;
    static constexpr int l2 = 256;
    struct SeriesChunk;
    struct Chunk;

    const Chunk *chunkOf(qint64 row) const;

    qint64 m_capacity;
    std::deque<std::unique_ptr<Chunk>> m_chunks;
    qint64 m_first = 0;
    qint64 m_end = 0;
};
