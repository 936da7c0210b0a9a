// The plot's history: the bound that drops the oldest rows, the levels
// against a brute-force reading of the rows, the reduction to pixel columns
// against a brute-force reduction, and the X-Y sample.
#include "plot/plothistory.h"
#include "plot/plotreduction.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// Rows with times that stand still for a few rows (lines of one read) and
// jump; series 0 dense, 1 with every third value missing, 2 sparse (one row
// in 700), 3 never.
void fill(PlotHistory &h, qint64 rows, quint32 seed, qint64 *timeNs)
{
    QRandomGenerator random(seed);
    for (qint64 r = 0; r < rows; ++r) {
        if (random.bounded(4) == 0)
            *timeNs += qint64(random.bounded(5'000'000));
        const double v[4] = {random.bounded(2000.0) - 1000,
                             random.bounded(3) == 0 ? missing : random.bounded(10.0),
                             random.bounded(700) == 0 ? random.bounded(1e6) : missing, missing};
        h.append(*timeNs, v, 4);
    }
}

struct Brute
{
    double first = missing, last = missing;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        if (std::isnan(v))
            return;
        if (std::isnan(first))
            first = v;
        last = v;
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

} // namespace

class TestPlotHistory : public QObject
{
    Q_OBJECT

private slots:
    // At least the capacity is kept; the oldest go a chunk at a time and are
    // counted; the rows keep their numbers and values.
    void bound()
    {
        const qint64 capacity = 10000;
        PlotHistory h(capacity);
        for (qint64 r = 0; r < 50000; ++r) {
            const double v = double(r);
            h.append(r * 1000, &v, 1);
            QVERIFY(h.rows() >= std::min(r + 1, capacity));
            QVERIFY(h.rows() <= capacity + 2 * PlotHistory::chunkRows);
        }
        QCOMPARE(h.endRow(), qint64(50000));
        QCOMPARE(h.dropped(), h.firstRow());
        QVERIFY(h.dropped() > 0);
        QCOMPARE(h.dropped() % PlotHistory::chunkRows, qint64(0));
        QCOMPARE(h.valueAt(0, h.firstRow()), double(h.firstRow()));
        QCOMPARE(h.timeAt(49999), qint64(49999000));
        QVERIFY(std::isnan(h.valueAt(0, h.firstRow() - 1)));
        QCOMPARE(h.range(0, 0, 50000).min, double(h.firstRow()));
        h.clear();
        QCOMPARE(h.rows(), qint64(0));
        QCOMPARE(h.endRow(), qint64(0));
    }

    // Min, max, first and last over runs of rows, from the levels, against
    // a walk over every row.
    void levels()
    {
        PlotHistory h(30000);
        qint64 t = 0;
        fill(h, 40000, 7, &t);
        QRandomGenerator random(11);
        for (int i = 0; i < 400; ++i) {
            qint64 a = h.firstRow() - 10 + random.bounded(int(h.rows() + 20));
            qint64 b = a + (i % 3 == 0 ? random.bounded(20) : random.bounded(int(h.rows())));
            for (int s = 0; s < 4; ++s) {
                Brute brute;
                qint64 firstRow = -1, lastRow = -1;
                for (qint64 r = std::max(a, h.firstRow()); r < std::min(b, h.endRow()); ++r) {
                    const double v = h.valueAt(s, r);
                    brute.add(v);
                    if (!std::isnan(v)) {
                        firstRow = firstRow < 0 ? r : firstRow;
                        lastRow = r;
                    }
                }
                const PlotHistory::MinMax mm = h.range(s, a, b);
                QCOMPARE(mm.any(), firstRow >= 0);
                if (mm.any()) {
                    QCOMPARE(mm.min, brute.min);
                    QCOMPARE(mm.max, brute.max);
                }
                QCOMPARE(h.firstValueRow(s, a, b), firstRow);
                QCOMPARE(h.lastValueRow(s, a, b), lastRow);
            }
        }
    }

    // Each pixel column's first, last, minimum and maximum against a
    // brute-force walk that puts every row in its column; time and sample
    // number as X, zoomed in and out, the view's edges anywhere, and a
    // paused view that stops at a row.
    void reduction_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("from");   // fraction of the rows' X span
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("limit");  // fraction of the rows kept below the pause
        for (const int kind : {int(PlotXKind::Time), int(PlotXKind::Sample)}) {
            const char *k = kind == int(PlotXKind::Time) ? "time" : "sample";
            QTest::addRow("%s, all, the newest row at the right edge", k) << kind << 640 << 0.0 << 1.0 << 1.0;
            QTest::addRow("%s, zoomed out past the edges", k) << kind << 300 << -0.5 << 1.7 << 1.0;
            QTest::addRow("%s, zoomed in", k) << kind << 800 << 0.4 << 0.4004 << 1.0;
            QTest::addRow("%s, one column", k) << kind << 1 << 0.1 << 0.9 << 1.0;
            QTest::addRow("%s, paused", k) << kind << 500 << 0.2 << 1.0 << 0.6;
        }
    }
    void reduction()
    {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, limit);
        PlotHistory h(30000);
        qint64 t = 0;
        fill(h, 40000, 3, &t);
        const bool time = kind == int(PlotXKind::Time);
        const auto xOf = [&](qint64 row) { return time ? double(h.timeAt(row)) / 1e9 : double(row); };
        const double lo = xOf(h.firstRow());
        const double hi = xOf(h.endRow() - 1);
        const double x0 = lo + from * (hi - lo);
        const double x1 = to == 1.0 ? hi : lo + to * (hi - lo);
        const qint64 rowLimit = h.firstRow() + qint64(limit * double(h.rows()));
        const PlotReduction reduction(h, PlotXKind(kind), x0, x1, width, rowLimit);
        for (int s = 0; s < 4; ++s) {
            std::vector<Brute> brute(static_cast<size_t>(width));
            for (qint64 r = h.firstRow(); r < rowLimit; ++r) {
                const double c = xOf(r) == x1 ? width - 1 : std::floor((xOf(r) - x0) / (x1 - x0) * width);
                if (c >= 0 && c < width)
                    brute[size_t(c)].add(h.valueAt(s, r));
            }
            PlotReducedSeries out;
            reduction.reduce(s, out);
            QCOMPARE(int(out.columns.size()), width);
            for (int c = 0; c < width; ++c) {
                const PlotColumn &col = out.columns[size_t(c)];
                const Brute &b = brute[size_t(c)];
                QCOMPARE(col.any(), !std::isnan(b.first));
                if (!col.any())
                    continue;
                QCOMPARE(col.min, b.min);
                QCOMPARE(col.max, b.max);
                QCOMPARE(col.first, b.first);
                QCOMPARE(col.last, b.last);
            }
            // The newest row stands in the last column when the view ends on it.
            if (to == 1.0 && limit == 1.0 && s == 0)
                QCOMPARE(out.columns.back().last, h.valueAt(0, h.endRow() - 1));
            // Rows after the pause are not drawn, not even as the line's way out.
            if (out.hasAfter)
                QVERIFY(out.afterX >= width);
        }
    }

    // The X-Y sample keeps within its bound, holds the newest rows whole,
    // and the older rows it draws stay the same as rows come.
    void xySample()
    {
        const qint64 bound = 1000;
        QCOMPARE(xySampleRows(10, 20, bound).size(), size_t(10));
        std::vector<qint64> before;
        for (qint64 to = 5000; to < 200000; to += 777) {
            const std::vector<qint64> rows = xySampleRows(100, to, bound);
            QVERIFY(qint64(rows.size()) <= bound);
            QVERIFY(qint64(rows.size()) >= bound / 2 + bound / 4 - 1);
            QVERIFY(std::is_sorted(rows.begin(), rows.end()));
            QCOMPARE(rows.back(), to - 1);
            QCOMPARE(rows[rows.size() - size_t(bound / 2)], to - bound / 2);
            QVERIFY(rows.front() >= 100);
            // Each older row is a multiple of one stride; with the same
            // stride, the same rows.
            const qint64 stride = rows[1] - rows[0];
            for (size_t i = 0; i + 1 < rows.size() && rows[i + 1] < to - bound / 2; ++i)
                QCOMPARE(rows[i + 1] - rows[i], stride);
            if (!before.empty() && before[1] - before[0] == stride)
                QCOMPARE(rows.front(), before.front());
            before = rows;
        }
    }
};

QTEST_GUILESS_MAIN(TestPlotHistory)
#include "tst_plothistory.moc"
