// What the plot writes and keeps: the CSV export read back, the choices in
// the settings store, and the marks of its axes (the time of day across
// midnight).
#include "base/settingsstore.h"
#include "plot/plotcsv.h"
#include "plot/plothistory.h"
#include "plot/plotsettings.h"
#include "plot/plotticks.h"
#include "temporarystore.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// NaN marks an absent value; the CSV export writes it as an empty cell, which the round trip below
// checks.
constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// A CSV line's fields, quotes undone.
QStringList fieldsOf(const QByteArray &line)
{
    // Splits on commas outside quotes. Inside quotes a doubled quote gives one quote and a single
    // quote closes the field, so "say ""hi""" gives: say "hi".
    QStringList out;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(line);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote is checked before the closing quote, so an escaped quote never
            // ends the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is always appended, so an empty line gives one empty field and a trailing
    // comma gives a final empty field.
    out << field;
    return out;
}

QStringList labels(const QList<PlotTick> &ticks)
{
    QStringList out;
    for (const PlotTick &t : ticks)
        out << t.label;
    return out;
}

} // namespace

class TestPlotFiles : public QObject
{
    Q_OBJECT

private slots:
    // Every value reads back as the same double, every empty cell stays
    // empty, the header names the series (quoted where they must be), and
    // the time is the row's to the microsecond.
    void csvRoundTrip()
    {
        // 9000 rows into a history of 5000, so rows are dropped from the front. rows[r] is indexed
        // by the history's own row number, which starts at 0 with the first append.
        PlotHistory h(5000);
        QRandomGenerator random(5);
        const QStringList names = {QStringLiteral("t"), QStringLiteral("a,b"), QStringLiteral("say \"hi\""),
                                   QStringLiteral("Column 4")};
        QList<QList<double>> rows;
        for (int r = 0; r < 9000; ++r) {
            // Series 0 spans magnitudes from 1e-20 to about 1e19, series 1 holds repeating thirds,
            // series 2 is half missing and otherwise as large as -1e300, and series 3 is always
            // missing.
            QList<double> v = {random.bounded(1.0) * std::pow(10.0, random.bounded(40) - 20), double(r) / 3,
                               random.bounded(2) ? missing : -random.generateDouble() * 1e300, missing};
            // Every hundredth row gets 0.1 in series 0, which the last check looks for written as
            // the short form ",0.1,".
            if (r % 100 == 0)
                v[0] = 0.1;
            rows << v;
            h.append(qint64(r) * 1'234'567, v.constData(), 4);
        }
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        qint64 calls = 0;
        // The progress callback returns true to go on, and counts how often it is called.
        const Result written = PlotCsv::write(buffer, h, names, [&](qint64 done, qint64 total) {
            ++calls;
            return done <= total;
        });
        QVERIFY2(written.ok(), qPrintable(written.error()));
        QVERIFY(calls >= 1);
        // Splitting on '\n' leaves '\r' on each line and one empty piece after the final "\r\n".
        // That is why there are rows + 2 pieces: the header, the rows and the empty tail.
        const QList<QByteArray> lines = buffer.data().split('\n');
        QVERIFY(buffer.data().endsWith("\r\n"));
        // Names holding a comma or a quote are quoted with inner quotes doubled; "Column 4" needs
        // no quotes, a space being no reason to quote.
        QCOMPARE(lines.first(), QByteArray("time,t,\"a,b\",\"say \"\"hi\"\"\",Column 4\r"));
        QCOMPARE(fieldsOf(lines.first().chopped(1)),
                 QStringList({QStringLiteral("time")}) + names);
        QCOMPARE(lines.size(), qsizetype(h.rows() + 2));
        for (qint64 r = h.firstRow(); r < h.endRow(); ++r) {
            // Adding 1 skips the header line.
            const QByteArray line = lines[r - h.firstRow() + 1];
            QVERIFY(line.endsWith('\r'));
            const QStringList f = fieldsOf(line.chopped(1));
            QCOMPARE(f.size(), 5);
            // The time field is in seconds with a fraction. Times 1e6, rounded, it gives
            // microseconds, and the nanosecond time divided by 1000 is truncated to match; for
            // example row 3 at 3703701 ns gives 3703 us.
            QCOMPARE(qint64(std::llround(f[0].toDouble() * 1e6)), h.timeAt(r) / 1000);
            for (int s = 0; s < 4; ++s) {
                const double v = rows[r][s];
                if (std::isnan(v)) {
                    QCOMPARE(f[s + 1], QString());
                } else {
                    QVERIFY(!f[s + 1].contains(QLatin1Char(',')));
                    bool ok = false;
                    // Exact equality: each value is written with enough digits to read back as the
                    // same double.
                    QCOMPARE(f[s + 1].toDouble(&ok), v);
                    QVERIFY(ok);
                }
            }
        }
        // The whole seconds of the time, nanoseconds divided by 1e9, lead the line and are
        // followed by a decimal point.
        QVERIFY(lines[101].startsWith(QByteArray::number(h.timeAt(100) / 1000000000) + "."));
        QVERIFY(lines[101].contains(",0.1,"));
    }

    // A device that cannot take the file says so.
    void csvWriteFails()
    {
        PlotHistory h;
        const double v = 1;
        h.append(0, &v, 1);
        // The unopened buffer makes the write fail, and the error's wording is checked.
        QBuffer buffer;   // not open
        const Result r = PlotCsv::write(buffer, h, {QStringLiteral("a")});
        QVERIFY(!r.ok());
        QVERIFY(r.error().startsWith(QStringLiteral("The CSV file could not be written")));
    }

    // The choices go to their section and come back; absent or unreadable
    // entries leave a value as it was.
    void settings()
    {
        TemporaryStore temporary;
        SettingsStore &store = temporary.store();
        PlotSettings s;
        s.reader = PlotReaderKind::Regex;
        s.decimalComma = true;
        s.pattern = QStringLiteral("T=(?<t>[0-9.,]+); H=(\\d+)");
        s.luaFile = QStringLiteral("/tmp/a b/plot.lua");
        s.xMode = PlotXMode::XY;
        s.xSeries = QStringLiteral("t");
        QVERIFY(s.save(store).ok());
        // Keys are the section, a slash and the name. Enums are stored by name and booleans as
        // "True".
        QCOMPARE(store.text(QStringLiteral("Plot/Reader")), QStringLiteral("Regex"));
        QCOMPARE(store.text(QStringLiteral("Plot/DecimalComma")), QStringLiteral("True"));
        QCOMPARE(store.text(QStringLiteral("Plot/XAxis")), QStringLiteral("XY"));
        // A second store on the same file reads what the save wrote there.
        SettingsStore again(store.fileName());
        PlotSettings read;
        read.load(again);
        QCOMPARE(read, s);
        // Another section, as a window of its own would have.
        QVERIFY(PlotSettings().save(store, QStringLiteral("Window2")).ok());
        QCOMPARE(store.text(QStringLiteral("Window2/Reader")), QStringLiteral("Numbers"));
        // An unknown reader name leaves the value as it was, while "timeofday" in lower case is
        // still read as TimeOfDay.
        store.setText(QStringLiteral("Plot/Reader"), QStringLiteral("Abacus"));
        store.setText(QStringLiteral("Plot/XAxis"), QStringLiteral("timeofday"));
        PlotSettings kept = s;
        kept.load(store);
        QCOMPARE(kept.reader, PlotReaderKind::Regex);
        QCOMPARE(kept.xMode, PlotXMode::TimeOfDay);
    }

    void numberTicks_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<QStringList>("labels");
        // Around five marks at round steps: 2 over 0 to 10, 0.2 kept within -0.31 to 0.29,
        // exponent form for large values, and 0.005 with three decimals.
        QTest::newRow("units") << 0.0 << 10.0 << QStringList({"0", "2", "4", "6", "8", "10"});
        QTest::newRow("fractions") << -0.31 << 0.29 << QStringList({"-0.2", "0.0", "0.2"});
        QTest::newRow("large") << 1e8 << 5e8 << QStringList({"1e+08", "2e+08", "3e+08", "4e+08", "5e+08"});
        QTest::newRow("narrow") << 21.5 << 21.52 << QStringList({"21.500", "21.505", "21.510", "21.515", "21.520"});
    }
    void numberTicks()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(QStringList, labels);
        QCOMPARE(::labels(::numberTicks(lo, hi, 5)), labels);
    }

    void durationTicks()
    {
        // Marks are at round minutes, labelled m:ss and h:mm:ss past an hour; spans under a minute
        // show plain seconds.
        QCOMPARE(labels(::durationTicks(0, 3600, 4)), QStringList({"0:00", "15:00", "30:00", "45:00", "1:00:00"}));
        QCOMPARE(labels(::durationTicks(3540, 3720, 3)), QStringList({"59:00", "1:00:00", "1:01:00", "1:02:00"}));
        QCOMPARE(labels(::durationTicks(0, 10, 5)), QStringList({"0", "2", "4", "6", "8", "10"}));
    }

    // Second 0 is 23:59:40 local time: the marks go on past midnight at
    // round times, in order.
    void timeOfDayAcrossMidnight()
    {
        // 2025-03-14 23:59:40 at UTC+01:00.
        const qint64 startWallMs = QDateTime(QDate(2025, 3, 14), QTime(22, 59, 40), Qt::UTC).toMSecsSinceEpoch();
        // The last argument is the offset from UTC in seconds: 3600 turns 22:59:40 UTC into
        // 23:59:40. The mark at value 20 is local midnight.
        const QList<PlotTick> ticks = timeOfDayTicks(0, 40, 4, startWallMs, 3600);
        QCOMPARE(labels(ticks), QStringList({"23:59:40", "23:59:50", "00:00:00", "00:00:10", "00:00:20"}));
        QCOMPARE(ticks[2].value, 20.0);
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QVERIFY(ticks[i].value > ticks[i - 1].value);
        // A 0.6 s span gives 0.2 s steps with milliseconds shown.
        const QList<PlotTick> fine = timeOfDayTicks(19.7, 20.3, 3, startWallMs, 3600);
        QCOMPARE(labels(fine), QStringList({"23:59:59.800", "00:00:00.000", "00:00:00.200"}));
        // A start west of Greenwich, before the epoch's day turns in UTC.
        const QList<PlotTick> west = timeOfDayTicks(0, 7200, 2, startWallMs, -5 * 3600);
        // With -5 hours the start is 17:59:40 local, so the first round mark is 18:00:00.
        QCOMPARE(labels(west).first(), QStringLiteral("18:00:00"));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestPlotFiles)
#include "tst_plotfiles.moc"
