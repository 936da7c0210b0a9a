// The plot's readers: the values and series each one reads from a table of
// lines, however the stream is cut into reads; the Lua reader's failures,
// budget and sandbox.
#include "base/terminaloptions.h"
#include "fakeclock.h"
#include "plot/labelreader.h"
#include "plot/luareader.h"
#include "plot/plotfeed.h"
#include "plot/plotnumber.h"
#include "plot/regexreader.h"
#include "plot/separatedreader.h"

#include <QtTest>
#include <cmath>

namespace {

// Reader kinds used as the readers_data "kind" column; makeReader treats any value past Regex as
// Lua.
enum Kind { Numbers, Labels, Regex, Lua };

// Builds a fresh reader of the given kind. The setup bytes are the pattern for Regex and the Lua
// source for Lua; the other two ignore them. When the Lua source fails to load, the error is
// printed as a warning and the null result is handed back as it is.
std::unique_ptr<PlotReader> makeReader(int kind, bool comma, const QByteArray &setup)
{
    switch (kind) {
    case Numbers: return std::make_unique<SeparatedReader>(comma);
    case Labels: return std::make_unique<LabelReader>(comma);
    case Regex: return std::make_unique<RegexReader>(QString::fromUtf8(setup), comma);
    default: {
        QString error;
        // The chunk name given here is the prefix Lua puts on its error texts, as "fail.lua:3: bad
        // line" shows in the Lua tests below.
        auto r = LuaReader::loadText(setup, QStringLiteral("reader.lua"), &error);
        if (!r)
            qWarning("%s", qPrintable(error));
        return r;
    }
    }
}

// The rows a feed holds, "name=value name=value|..." (series without a value
// in a row left out), and the series' names.
QString rowsOf(const PlotFeed &feed)
{
    // Rows are joined with '|' and cells with ' ', so a row with no value at all still shows as an
    // empty piece between two bars.
    QStringList rows;
    const PlotHistory &h = feed.history();
    // Only rows from firstRow up to but not including endRow are visited, so rows the history no
    // longer holds are not listed.
    for (qint64 r = h.firstRow(); r < h.endRow(); ++r) {
        QStringList cells;
        for (int s = 0; s < feed.seriesNames().size(); ++s) {
            // NaN marks a series with no value in this row; such cells are left out instead of
            // printed as "nan".
            const double v = h.valueAt(s, r);
            // Fifteen significant digits in 'g' form print 21.5 as "21.5" and -1.5e3 as "-1500",
            // which is how the expected strings in readers_data are written.
            if (!std::isnan(v))
                cells << feed.seriesNames()[s] + QLatin1Char('=') + QString::number(v, 'g', 15);
        }
        rows << cells.join(QLatin1Char(' '));
    }
    return rows.join(QLatin1Char('|'));
}

// The whole result of one run, compared in one step by the defaulted ==, so a mismatch shows every
// part together.
struct Outcome
{
    QString rows;
    QString series;
    qint64 skipped;
    bool operator==(const Outcome &) const = default;
};

// QTest calls this overload when a QCOMPARE of two Outcome values fails, so both sides print in
// full. QTest::toString gives a new char buffer that QTest frees after printing.
char *toString(const Outcome &o)
{
    return QTest::toString(QStringLiteral("rows [%1] series [%2] skipped %3").arg(o.rows, o.series).arg(o.skipped));
}

// Feeds the stream in pieces split at the given offsets, which must rise. For "1 2\n" with cuts
// {1, 3} the reads are "1", " 2" and "\n"; with no cuts the whole stream goes in one read. Clock,
// options and feed are new on each call, so no state carries from one run to the next.
Outcome feedInReads(int kind, bool comma, const QByteArray &setup, const QByteArray &stream,
                    const QList<qsizetype> &cuts)
{
    FakeClock clock;
    TerminalOptions options;
    PlotFeed feed(clock, options);
    feed.setReader(makeReader(kind, comma, setup));
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        (void)feed.take(stream.mid(from, cut - from));
        from = cut;
    }
    (void)feed.take(stream.mid(from));
    // The three parts come from the feed after the last read, in the order Outcome declares them.
    return {rowsOf(feed), feed.seriesNames().join(QLatin1Char(',')), feed.linesSkipped()};
}

// Returns the two whitespace-separated words of a line as numbers. A line with no match returns
// nothing, and tonumber gives nil for a word that is not a number, so "3 y" yields only its first
// value.
const QByteArray luaPair = "function plot(line)\n"
                           "  local a, b = line:match('(%S+) (%S+)')\n"
                           "  if a then return tonumber(a), tonumber(b) end\n"
                           "end\n";
// Returns a table: each name=value pair becomes a named entry, and entry 1 holds the length of the
// line, so "b=2 a=1" gives Value 1=7. The expected series list puts the numbered entry first and
// the names in alphabetical order, not in the order the line gives them.
const QByteArray luaTable = "function plot(line)\n"
                            "  local t = {}\n"
                            "  for k, v in line:gmatch('(%a+)=(%S+)') do t[k] = tonumber(v) end\n"
                            "  t[1] = #line\n"
                            "  return t\n"
                            "end\n";

} // namespace

class TestPlotReaders : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a field, whether a comma is the decimal mark, the kind expected and the
    // value, which only matters for Value.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<int>("kind");   // PlotNumber::Kind
        QTest::addColumn<double>("value");
        // None means the field is not a number at all; NoValue means it is written as a number but
        // gives no finite value, as nan, inf or an overflow do.
        const int none = int(PlotNumber::Kind::None), value = int(PlotNumber::Kind::Value),
                  empty = int(PlotNumber::Kind::NoValue);
        QTest::newRow("integer") << QByteArray("42") << false << value << 42.0;
        QTest::newRow("minus") << QByteArray("-1.5") << false << value << -1.5;
        QTest::newRow("plus") << QByteArray("+2") << false << value << 2.0;
        QTest::newRow("exponent") << QByteArray("-1.5e3") << false << value << -1500.0;
        QTest::newRow("exponent minus") << QByteArray("1E-2") << false << value << 0.01;
        QTest::newRow("point first") << QByteArray(".5") << false << value << 0.5;
        QTest::newRow("point last") << QByteArray("7.") << false << value << 7.0;
        // Letters or a percent sign after the digits are read as a unit and dropped.
        QTest::newRow("unit") << QByteArray("21.5C") << false << value << 21.5;
        QTest::newRow("percent") << QByteArray("40%") << false << value << 40.0;
        // An 'e' with no exponent digits after it is taken as a unit, not as an exponent.
        QTest::newRow("e as unit") << QByteArray("3e") << false << value << 3.0;
        QTest::newRow("nan") << QByteArray("nan") << false << empty << 0.0;
        QTest::newRow("NaN signed") << QByteArray("-NaN") << false << empty << 0.0;
        QTest::newRow("inf") << QByteArray("Inf") << false << empty << 0.0;
        // Overflow gives NoValue, while the underflow on the next row still counts as the value 0.
        QTest::newRow("too large") << QByteArray("1e999") << false << empty << 0.0;
        QTest::newRow("too small") << QByteArray("1e-999") << false << value << 0.0;
        // Letters after "nan" make the field a word, though letters after digits are a unit.
        QTest::newRow("nano is no nan") << QByteArray("nano") << false << none << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << false << none << 0.0;
        QTest::newRow("point alone") << QByteArray(".") << false << none << 0.0;
        QTest::newRow("two points") << QByteArray("1.2.3") << false << none << 0.0;
        QTest::newRow("time") << QByteArray("12:34:56") << false << none << 0.0;
        QTest::newRow("hex") << QByteArray("0x1F") << false << none << 0.0;
        QTest::newRow("word") << QByteArray("temp") << false << none << 0.0;
        QTest::newRow("comma decimal") << QByteArray("21,5") << true << value << 21.5;
        // With the comma choice a point still works as the decimal mark, but a field holding both
        // is refused.
        QTest::newRow("comma decimal, point too") << QByteArray("21.5") << true << value << 21.5;
        QTest::newRow("comma and point") << QByteArray("1,5.3") << true << none << 0.0;
        QTest::newRow("comma without the choice") << QByteArray("21,5") << false << none << 0.0;
        QTest::newRow("comma exponent") << QByteArray("-2,5e1") << true << value << -25.0;
    }
    void numbers()
    {
        QFETCH(QByteArray, field);
        QFETCH(bool, comma);
        QFETCH(int, kind);
        QFETCH(double, value);
        // The parse works on the raw bytes of one field, with the comma choice passed in.
        const PlotNumber n = parsePlotNumber(field, comma);
        QCOMPARE(int(n.kind), kind);
        // Rows of other kinds carry 0.0 only to fill the column, so their value is not checked.
        if (n.kind == PlotNumber::Kind::Value)
            QCOMPARE(n.value, value);
    }

    // Each reader's lines give these rows and series, whether the stream
    // comes whole, cut at any one byte, or a byte at a time.
    void readers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<QByteArray>("setup");   // the pattern, or the Lua file
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("series");
        QTest::addColumn<qint64>("skipped");
        // Empty setup for the readers that take none.
        const QByteArray none;

        // Numbers series are named "Column N" after the field's position in the line.
        QTest::newRow("spaces") << int(Numbers) << false << none << QByteArray("1 2 3\n")
                                << "Column 1=1 Column 2=2 Column 3=3" << "Column 1,Column 2,Column 3" << qint64(0);
        QTest::newRow("every separator, CR LF") << int(Numbers) << false << none << QByteArray(" 1\t2;3, 4  \r\n")
                                                << "Column 1=1 Column 2=2 Column 3=3 Column 4=4"
                                                << "Column 1,Column 2,Column 3,Column 4" << qint64(0);
        QTest::newRow("signs and exponents") << int(Numbers) << false << none << QByteArray("-1.5e3,+2,.5,7.,1E-2\n")
                                             << "Column 1=-1500 Column 2=2 Column 3=0.5 Column 4=7 Column 5=0.01"
                                             << "Column 1,Column 2,Column 3,Column 4,Column 5" << qint64(0);
        // A nan field still creates its column's series; it just gives no value in that row.
        QTest::newRow("nan holds its column") << int(Numbers) << false << none << QByteArray("1 nan 3\n")
                                              << "Column 1=1 Column 3=3" << "Column 1,Column 2,Column 3" << qint64(0);
        // A line whose only numbers are nan or inf is skipped and counted, and creates no series
        // of its own.
        QTest::newRow("only nan") << int(Numbers) << false << none << QByteArray("nan inf\n5\n") << "Column 1=5"
                                  << "Column 1" << qint64(1);
        // The empty field keeps its position, so 3 lands in Column 3, yet unlike nan it creates no
        // Column 2 series.
        QTest::newRow("empty field") << int(Numbers) << false << none << QByteArray("1,,3\n") << "Column 1=1 Column 3=3"
                                     << "Column 1,Column 3" << qint64(0);
        // Words count as fields, so 21.5C is field 2 and 40% is field 4.
        QTest::newRow("text and units") << int(Numbers) << false << none << QByteArray("temp 21.5C hum 40%\n")
                                        << "Column 2=21.5 Column 4=40" << "Column 2,Column 4" << qint64(0);
        // CR, LF and CR LF each end one line, and the empty lines are neither rows nor skips. Cuts
        // that fall between a CR and its LF must not change this.
        QTest::newRow("CR, LF, CR LF, blank lines") << int(Numbers) << false << none
                                                    << QByteArray("1\r2\n3\r\n\r\n\n4\r") << "Column 1=1|Column 1=2|Column 1=3|Column 1=4"
                                                    << "Column 1" << qint64(0);
        // Unlike the empty lines above, a line of spaces counts as skipped, so "hello", "   " and
        // "ok go" give 3.
        QTest::newRow("no numbers") << int(Numbers) << false << none << QByteArray("hello\n   \n5\nok go\n")
                                    << "Column 1=5" << "Column 1" << qint64(3);
        // With the comma choice, ';' and spaces still separate the fields.
        QTest::newRow("decimal comma") << int(Numbers) << true << none << QByteArray("21,5;40,2 -3,5e1\n")
                                       << "Column 1=21.5 Column 2=40.2 Column 3=-35" << "Column 1,Column 2,Column 3"
                                       << qint64(0);
        // Without the comma choice the same bytes split into two fields.
        QTest::newRow("comma separates") << int(Numbers) << false << none << QByteArray("21,5\n")
                                         << "Column 1=21 Column 2=5" << "Column 1,Column 2" << qint64(0);

        // The Labels reader names each series after the text before ':' or '='.
        QTest::newRow("labels") << int(Labels) << false << none << QByteArray("t:21.5 h:40.2\r\n") << "t=21.5 h=40.2"
                                << "t,h" << qint64(0);
        // Series appear in the order their labels are first seen; a row without a label has no
        // value for it.
        QTest::newRow("label late") << int(Labels) << false << none << QByteArray("t:1\nt:2 h:3\nh:4\n")
                                    << "t=1|t=2 h=3|h=4" << "t,h" << qint64(0);
        // Spaces around '=' are allowed, and labels are case-sensitive, so temp and Temp are two
        // series.
        QTest::newRow("label spaced") << int(Labels) << false << none << QByteArray("temp = 21.5; hum = 40\nTemp: 7\n")
                                      << "temp=21.5 hum=40|Temp=7" << "temp,hum,Temp" << qint64(0);
        QTest::newRow("label units and signs") << int(Labels) << false << none << QByteArray("V=3.3V I=-2e-1A\n")
                                               << "V=3.3 I=-0.2" << "V,I" << qint64(0);
        // A label whose text is not a number is dropped; the second line has nothing else and is
        // skipped.
        QTest::newRow("label without number") << int(Labels) << false << none << QByteArray("state=OK t=1\nstate=OK\n")
                                              << "t=1" << "t" << qint64(1);
        // As with the Numbers reader, a nan value still creates the series t.
        QTest::newRow("label nan") << int(Labels) << false << none << QByteArray("t:nan h:1\n") << "h=1" << "t,h"
                                   << qint64(0);
        // The text after "a:" is itself the pair b:5, so a gets no value and no series.
        QTest::newRow("label value taken by a pair") << int(Labels) << false << none << QByteArray("a: b:5\n")
                                                     << "b=5" << "b" << qint64(0);
        // A clock time such as 12:34:56 is not read as a pair.
        QTest::newRow("clock time is no pair") << int(Labels) << false << none << QByteArray("12:34:56 t:1\n")
                                               << "t=1" << "t" << qint64(0);
        QTest::newRow("label decimal comma") << int(Labels) << true << none << QByteArray("t:21,5 h:40,2\n")
                                             << "t=21.5 h=40.2" << "t,h" << qint64(0);
        // Numbers without labels give the Labels reader nothing, so the line is skipped and no
        // series is made.
        QTest::newRow("plain numbers are no labels") << int(Labels) << false << none << QByteArray("1 2 3\n") << ""
                                                     << "" << qint64(1);

        // A named group gives its name to the series; an unnamed one is "Group N" by its index.
        // The line with no match is skipped, while "T=x" only loses temp, since Group 2 still has
        // 1e2.
        QTest::newRow("regex named and unnamed") << int(Regex) << false << QByteArray("T=(?<temp>\\S+) H=(\\S+)")
                                                 << QByteArray("T=21.5 H=40\nnothing\nT=x H=1e2\n")
                                                 << "temp=21.5 Group 2=40|Group 2=100" << "temp,Group 2" << qint64(1);
        // With no groups the whole first match is the value, as series "Match"; the later 34 is
        // not read.
        QTest::newRow("regex without groups") << int(Regex) << false << QByteArray("[0-9]+")
                                              << QByteArray("abc 12 def 34\n") << "Match=12" << "Match" << qint64(0);
        // A group that did not take part in the match creates no series.
        QTest::newRow("regex group left out") << int(Regex) << false << QByteArray("(a)?(\\d+)")
                                              << QByteArray("5\na7\n") << "Group 2=5|Group 2=7" << "Group 2"
                                              << qint64(0);
        QTest::newRow("regex decimal comma") << int(Regex) << true << QByteArray("v=(\\S+)") << QByteArray("v=1,25\n")
                                             << "Group 1=1.25" << "Group 1" << qint64(0);
        // The pattern and the lines are read as UTF-8, so the degree sign in the line matches the
        // one in the pattern.
        QTest::newRow("regex UTF-8") << int(Regex) << false << QByteArray("(?<t>\\S+)\u00b0C")
                                     << QByteArray("21.5\xc2\xb0\x43\n") << "t=21.5" << "t" << qint64(0);

        // Lua series are "Value N" by the position of the returned value; "x" returns nothing and
        // is skipped.
        QTest::newRow("lua numbers") << int(Lua) << false << luaPair << QByteArray("1 2\nx\n3 y\n")
                                     << "Value 1=1 Value 2=2|Value 1=3" << "Value 1,Value 2" << qint64(1);
        QTest::newRow("lua table") << int(Lua) << false << luaTable << QByteArray("b=2 a=1\nc=3\n")
                                   << "Value 1=7 a=1 b=2|Value 1=3 c=3" << "Value 1,a,b,c" << qint64(0);
        // An error in the function skips just that line; the next line reads again.
        QTest::newRow("lua that errors") << int(Lua) << false
                                         << QByteArray("function plot(l)\n  if l == 'bad' then error('no') end\n"
                                                       "  return tonumber(l)\nend\n")
                                         << QByteArray("1\nbad\n2\n") << "Value 1=1|Value 1=2" << "Value 1" << qint64(1);
    }
    // Each row must give the same outcome when the stream comes whole, cut at any one byte, or one
    // byte per read.
    void readers()
    {
        QFETCH(int, kind);
        QFETCH(bool, comma);
        QFETCH(QByteArray, setup);
        QFETCH(QByteArray, stream);
        QFETCH(QString, rows);
        QFETCH(QString, series);
        QFETCH(qint64, skipped);
        const Outcome expected{rows, series, skipped};
        QCOMPARE(feedInReads(kind, comma, setup, stream, {}), expected);
        // Cuts run from 1 to size minus 1, so neither piece is empty.
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            QCOMPARE(feedInReads(kind, comma, setup, stream, {cut}), expected);
        QList<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            everyByte << cut;
        QCOMPARE(feedInReads(kind, comma, setup, stream, everyByte), expected);
    }

    // The line-feed options apply as in the panes: with Delete Line Feeds a
    // device's LF-only lines run together.
    void lineFeedOptions()
    {
        FakeClock clock;
        TerminalOptions options;
        // With line feeds deleted, "1\n2\n3\r\n" reaches the reader as "123" ended by the CR,
        // which gives one row.
        options.deleteLineFeeds = true;
        PlotFeed feed(clock, options);
        feed.setReader(std::make_unique<SeparatedReader>(false));
        (void)feed.take("1\n2\n3\r\n");
        QCOMPARE(rowsOf(feed), QStringLiteral("Column 1=123"));
        // take gives back the bytes it was handed, unchanged.
        QCOMPARE(feed.take("x"), QByteArray("x"));   // it only watches
    }

    // A line past the longest is skipped and counted; the next one reads.
    void longLine()
    {
        // The 6000 digits of 1 and 2 come without a line end across two reads, so they form one
        // overlong line.
        FakeClock clock;
        TerminalOptions options;
        PlotFeed feed(clock, options);
        feed.setReader(std::make_unique<SeparatedReader>(false));
        (void)feed.take(QByteArray(3000, '1'));
        (void)feed.take(QByteArray(3000, '2') + "\n5\n");
        // Only the line after the overlong one gives a row, and the overlong line counts once.
        QCOMPARE(rowsOf(feed), QStringLiteral("Column 1=5"));
        QCOMPARE(feed.linesSkipped(), qint64(1));
    }

    // 32 series; the 33rd name is left out and counted once, its values with it.
    void seriesBound()
    {
        // Each line has 34 labels, s1=1 up to s34=34, so the values match their label numbers.
        FakeClock clock;
        TerminalOptions options;
        PlotFeed feed(clock, options);
        feed.setReader(std::make_unique<LabelReader>(false));
        QByteArray line;
        for (int i = 1; i <= 34; ++i)
            line += "s" + QByteArray::number(i) + "=" + QByteArray::number(i) + " ";
        (void)feed.take(line + "\n" + line + "\ns34=1\n");
        // s33 and s34 are dropped: seriesLeftOut counts 2, once per name though the line repeats.
        QCOMPARE(feed.seriesNames().size(), 32);
        QCOMPARE(feed.seriesNames().last(), QStringLiteral("s32"));
        QCOMPARE(feed.seriesLeftOut(), 2);
        // The two full lines give rows; "s34=1" names only a dropped series and is skipped.
        QCOMPARE(feed.history().rows(), qint64(2));
        // Series 31 is s32, and in row 1 it holds 32.
        QCOMPARE(feed.history().valueAt(31, 1), 32.0);
        QCOMPARE(feed.linesSkipped(), qint64(1));
    }

    // 100 failures in a row stop the Lua reader with one message; a line it
    // reads in between starts the count again.
    void luaStopsAfterFailures()
    {
        QString error;
        auto reader = LuaReader::loadText("function plot(l)\n  if l == 'ok' then return 1 end\n  error('bad line')\nend\n",
                                          QStringLiteral("fail.lua"), &error);
        QVERIFY2(reader, qPrintable(error));
        PlotValues out;
        for (int i = 0; i < 99; ++i)
            QCOMPARE(reader->read("x", out), PlotReader::Outcome::Failed);
        // lastError keeps the chunk name and line number, "fail.lua:3: bad line".
        QCOMPARE(reader->lastError(), QStringLiteral("fail.lua:3: bad line"));
        // One good line resets the count, so the next 99 failures leave the reader running.
        QCOMPARE(reader->read("ok", out), PlotReader::Outcome::Values);
        for (int i = 0; i < 99; ++i)
            QCOMPARE(reader->read("x", out), PlotReader::Outcome::Failed);
        QVERIFY(!reader->stopped());
        QVERIFY(reader->takeStopMessage().isEmpty());
        // The 100th failure in a row stops the reader.
        QCOMPARE(reader->read("x", out), PlotReader::Outcome::Failed);
        QVERIFY(reader->stopped());
        // The stop message names the count and the last error; it is given once, and the next call
        // returns an empty string.
        QCOMPARE(reader->takeStopMessage(),
                 QStringLiteral("The plot's Lua function failed on 100 lines in a row and was stopped. The last error: "
                                "fail.lua:3: bad line"));
        QVERIFY(reader->takeStopMessage().isEmpty());
        // Once stopped, the reader fails even a line it would read.
        QCOMPARE(reader->read("ok", out), PlotReader::Outcome::Failed);
    }

    // A call that runs too long or takes too much memory fails its line; the
    // next call runs afresh.
    void luaBudget_data()
    {
        // The instruction error carries a line number, while the memory error has none; 1 << 24
        // asks for a 16 MiB string against a 4 MiB cap.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("error");
        QTest::newRow("endless loop") << QByteArray("function plot(l)\n  if l == 'loop' then while true do end end\n"
                                                    "  return 1\nend\n")
                                      << "budget.lua:2: plot(line) ran for more than 100000 instructions";
        QTest::newRow("memory") << QByteArray("function plot(l)\n  if l == 'loop' then return string.rep('x', 1 << 24) end\n"
                                              "  return 1\nend\n")
                                << "plot(line) used more than 4 MB of memory";
    }
    void luaBudget()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, error);
        QString why;
        // The last two arguments are the instruction budget, 100000, and the memory cap, 4 << 20 =
        // 4194304 bytes.
        auto reader = LuaReader::loadText(source, QStringLiteral("budget.lua"), &why, 100000, qint64(4) << 20);
        QVERIFY2(reader, qPrintable(why));
        PlotValues out;
        QCOMPARE(reader->read("loop", out), PlotReader::Outcome::Failed);
        QCOMPARE(reader->lastError(), error);
        // After either failure the reader still returns values for the next line.
        QCOMPARE(reader->read("1", out), PlotReader::Outcome::Values);
    }

    // The file runs in the scripts' sandbox: no io, no os.exit, no files,
    // nothing of the port.
    void luaSandbox()
    {
        // Each expression returns 1 when its global exists and 0 when it does not; only os.time is
        // expected to be there.
        QString error;
        auto reader = LuaReader::loadText("function plot(l)\n  return io and 1 or 0, os.exit and 1 or 0, "
                                          "dofile and 1 or 0, send and 1 or 0, os.time and 1 or 0\nend\n",
                                          QStringLiteral("sandbox.lua"), &error);
        QVERIFY2(reader, qPrintable(error));
        PlotValues out;
        QCOMPARE(reader->read("x", out), PlotReader::Outcome::Values);
        QCOMPARE(int(out.size()), 5);
        QCOMPARE(out[0].value, 0.0);
        QCOMPARE(out[1].value, 0.0);
        QCOMPARE(out[2].value, 0.0);
        QCOMPARE(out[3].value, 0.0);
        QCOMPARE(out[4].value, 1.0);
    }

    void luaLoadFailures_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("error");
        QTest::newRow("syntax") << QByteArray("function plot(l\n") << "bad.lua:2: ')' expected near <eof>";
        // A chunk that runs but defines no plot function is refused with its own message.
        QTest::newRow("no function") << QByteArray("x = 1\n") << "bad.lua defines no function plot(line)";
        // An error raised while the top-level chunk runs fails the load too.
        QTest::newRow("runtime") << QByteArray("error('at load')\n") << "bad.lua:1: at load";
    }
    void luaLoadFailures()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, error);
        QString why;
        // loadText returns null and fills the reason given to it.
        QVERIFY(!LuaReader::loadText(source, QStringLiteral("bad.lua"), &why));
        QCOMPARE(why, error);
    }
};

// Runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestPlotReaders)
#include "tst_plotreaders.moc"
