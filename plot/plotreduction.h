#pragma once

#include <QtGlobal>
#include <vector>

class PlotHistory;

// What X stands for when the rows are reduced to pixel columns: the time a
// line arrived, in seconds since the plot started, or its row number.
enum class PlotXKind { Time, Sample };

// The first, last, minimum and maximum value of one series in one pixel
// column: enough to draw every line through the column's rows as the pixels
// can show it. min > max: no value in the column.
struct PlotColumn
{
    double first;
    double last;
    double min;
    double max;
    bool any() const { return min <= max; }
};

struct PlotReducedSeries
{
    std::vector<PlotColumn> columns;
    // The values next to the view, so the line runs to its edges: at x in
    // columns (fractions, outside 0 .. width).
    bool hasBefore = false;
    double beforeX = 0;
    double beforeValue = 0;
    bool hasAfter = false;
    double afterX = 0;
    double afterValue = 0;
};

// The rows of the history below rowLimit whose X lies in [x0, x1], in width
// pixel columns: a row at x falls in column floor((x - x0) / (x1 - x0) *
// width), a row at x1 in the last one. Each column's values come from the history's levels, so the cost
// depends on the width and the levels, not on the rows in view.
class PlotReduction
{
public:
    static constexpr qint64 edgeSearchRows = 65536;   // how far the values next to the view are looked for

    PlotReduction(const PlotHistory &history, PlotXKind kind, double x0, double x1, int width, qint64 rowLimit);

    // The X of a row, and its column (may be outside 0 .. width - 1).
    double xOf(qint64 row) const;
    double columnOf(double x) const;
    // The first row whose column is at least c; rows [rowOfColumn(c),
    // rowOfColumn(c + 1)) are column c's.
    qint64 rowOfColumn(int c) const { return m_bounds[size_t(c)]; }

    void reduce(int series, PlotReducedSeries &out) const;

    int width() const { return m_width; }

private:
    double columnIndex(double x) const;
    qint64 firstRowAtColumn(double c, qint64 from, qint64 to) const;

    const PlotHistory &m_history;
    PlotXKind m_kind;
    double m_x0;
    double m_x1;
    int m_width;
    qint64 m_first;
    qint64 m_end;
    std::vector<qint64> m_bounds;   // width + 1 entries
};

// At most bound rows of [from, to) for an X-Y plot: the newest bound / 2
// rows all, and of the older ones those whose number is a multiple of the
// smallest power of two that keeps them within the rest, so the older points
// drawn stay the same as rows come.
std::vector<qint64> xySampleRows(qint64 from, qint64 to, qint64 bound);
