/*
 * Tests how HexFrameSplitter decides, from the time and size of each serial read, whether the read
 * starts a new HEX row. splitterFor parses a line-settings string and sets the chosen gap.
 * characterTime checks the time of one character and the gap derived from it. framesSplitAtTheGap
 * feeds startsFrame from a FakeClock advanced by each read's delay. resetStartsARow covers empty
 * reads, reset() and a change of speed.
 */
#include "display/hexframesplitter.h"
#include "fakeclock.h"
#include "serial/linesettings.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(HexFrameSplitter::Gap)

namespace {

// If the settings fail to parse, setLine is skipped and the splitter keeps its own starting line.
HexFrameSplitter splitterFor(const QString &settings, HexFrameSplitter::Gap gap)
{
    HexFrameSplitter splitter;
    const std::optional<LineSettings> line = LineSettings::parse(settings);
    if (line)
        splitter.setLine(*line);
    splitter.setGap(gap);
    return splitter;
}

} // namespace

class TestHexFrames : public QObject
{
    Q_OBJECT
private slots:
    void characterTime_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<qint64>("characterNs");
        // Start, data, parity and stop bits over the speed.
        QTest::newRow("9600 8N1: 10 bits") << "9600,n,8,1" << qint64(1041667);
        QTest::newRow("9600 8E1: 11 bits") << "9600,e,8,1" << qint64(1145833);
        QTest::newRow("9600 7O2: 11 bits") << "9600,o,7,2" << qint64(1145833);
        // 1 + 8 + 1.5 = 10.5 bits, and 10.5 / 4800 s is exactly 2187500 ns.
        QTest::newRow("4800 8N1.5: 10.5 bits") << "4800,n,8,1.5" << qint64(2187500);
        // 10 / 115200 s is 86805.6 ns, rounded to 86806.
        QTest::newRow("115200 8N1") << "115200,n,8,1" << qint64(86806);
    }
    void characterTime()
    {
        QFETCH(QString, settings);
        QFETCH(qint64, characterNs);
        const HexFrameSplitter s = splitterFor(settings, HexFrameSplitter::Gap::Chars3_5);
        QCOMPARE(s.characterNs(), characterNs);
        // The 3.5-character gap is characterNs × 35 / 10, rounded half up. At 9600 8N1 that is
        // (36458345 + 5) / 10 = 3645835 ns.
        QCOMPARE(s.gapNs(), (characterNs * 35 + 5) / 10);
    }

    // Reads as "microseconds after the read before : bytes", and whether each
    // starts a new HEX row ("1") or goes on with the row ("0").
    void framesSplitAtTheGap_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<HexFrameSplitter::Gap>("gap");
        QTest::addColumn<QString>("reads");
        QTest::addColumn<QString>("rows");
        using Gap = HexFrameSplitter::Gap;
        // At 9600 8N1 a character takes 1041.667 us; 3.5 of them 3645.8 us.
        QTest::newRow("9600, 3.5: Modbus request and reply") << "9600,n,8,1" << Gap::Chars3_5
            << "0:8 20000:8" << "11";
        QTest::newRow("9600, 3.5: a frame read a byte at a time") << "9600,n,8,1" << Gap::Chars3_5
            << "0:1 1041.667:1 1041.667:1 1041.667:1" << "1000";
        QTest::newRow("9600, 3.5: a steady stream read in pieces") << "9600,n,8,1" << Gap::Chars3_5
            << "0:8 8333.333:8 16666.667:16 1041.667:1" << "1000";
        // The rows agree with quiet counted as the delay minus the current read's own character
        // times. Here 4686.667 − 1041.667 = 3645 us falls short of 3645.835 us, while 4688.667 µs
        // leaves 3647 us, past it.
        QTest::newRow("9600, 3.5: just short of the gap") << "9600,n,8,1" << Gap::Chars3_5
            << "0:1 4686.667:1" << "10";
        QTest::newRow("9600, 3.5: just past the gap") << "9600,n,8,1" << Gap::Chars3_5
            << "0:1 4688.667:1" << "11";
        QTest::newRow("9600, 3.5: the quiet counts from the bytes' start") << "9600,n,8,1" << Gap::Chars3_5
            << "0:1 11978.336:8 11981.333:8" << "101";
        // 1.5 characters: 1562.5 us.
        QTest::newRow("9600, 1.5") << "9600,n,8,1" << Gap::Chars1_5
            << "0:1 2603.167:1 2605.167:1" << "101";
        // 10 characters: 10416.7 us.
        QTest::newRow("9600, 10") << "9600,n,8,1" << Gap::Chars10
            << "0:4 11457.333:1 11459.333:1" << "101";
        // With parity: 1145.833 us a character, 4010.4 us for 3.5.
        QTest::newRow("9600 8E1, 3.5") << "9600,e,8,1" << Gap::Chars3_5
            << "0:1 5155:1 5157:1" << "101";
        // A character takes 2187.5 us here and the gap is 7656.25 us. The second read leaves
        // 7655.25 us of quiet, short of the gap, and the third leaves 7657.25 us, past it.
        QTest::newRow("4800 8N1.5, 3.5") << "4800,n,8,1.5" << Gap::Chars3_5
            << "0:1 9842.75:1 9844.75:1" << "101";
        // At 115200 8N1 a character takes 86.806 us; 3.5 of them 303.8 us.
        QTest::newRow("115200, 3.5: request and reply") << "115200,n,8,1" << Gap::Chars3_5
            << "0:8 1000:8 997:8 86.806:1" << "1100";
        QTest::newRow("115200, 3.5: a USB adapter's pieces") << "115200,n,8,1" << Gap::Chars3_5
            << "0:180 15625:180 15625:180 15950:1" << "1001";
        QTest::newRow("115200, 1.5") << "115200,n,8,1" << Gap::Chars1_5
            << "0:1 216:1 218:1" << "101";
        QTest::newRow("115200, 10") << "115200,n,8,1" << Gap::Chars10
            << "0:1 954:1 956:1" << "101";
        // With the gap off, not even the first read starts a row.
        QTest::newRow("off") << "9600,n,8,1" << Gap::Off << "0:8 1000000:8" << "00";
    }
    void framesSplitAtTheGap()
    {
        QFETCH(QString, settings);
        QFETCH(HexFrameSplitter::Gap, gap);
        QFETCH(QString, reads);
        QFETCH(QString, rows);
        HexFrameSplitter splitter = splitterFor(settings, gap);
        FakeClock clock;
        QString got;
        for (const QString &read : reads.split(QLatin1Char(' '))) {
            const QStringList parts = read.split(QLatin1Char(':'));
            // Delays are written in microseconds with fractions and rounded to whole nanoseconds.
            clock.advanceNs(std::llround(parts[0].toDouble() * 1000));
            got += splitter.startsFrame(clock.nowNs(), parts[1].toInt()) ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(got, rows);
    }

    void resetStartsARow()
    {
        HexFrameSplitter splitter = splitterFor(QStringLiteral("9600,n,8,1"), HexFrameSplitter::Gap::Chars3_5);
        FakeClock clock;
        QVERIFY(splitter.startsFrame(clock.nowNs(), 1));
        clock.advanceNs(1041667);
        // The read comes one character time after a one-byte read, so there is no quiet at all.
        QVERIFY(!splitter.startsFrame(clock.nowNs(), 1));
        // A read of nothing is no read: the quiet goes on from the last one.
        clock.advanceNs(3700000);
        QVERIFY(!splitter.startsFrame(clock.nowNs(), 0));
        clock.advanceNs(1041667);
        // Counted from the last one-byte read, 3700000 + 1041667 − 1041667 = 3700000 ns of quiet
        // passes the 3645835 ns gap.
        QVERIFY(splitter.startsFrame(clock.nowNs(), 1));
        splitter.reset();
        clock.advanceNs(1041667);
        // After reset() a read starts a row even with no quiet before it.
        QVERIFY(splitter.startsFrame(clock.nowNs(), 1));
        // A change of speed holds from the next read.
        splitter.setLine(*LineSettings::parse(QStringLiteral("115200,n,8,1")));
        clock.advanceNs(1041667);
        // One 9600-baud character time, less one 115200-baud character, leaves 954861 ns, far past
        // the new gap.
        QVERIFY(splitter.startsFrame(clock.nowNs(), 1));
        // (86806 × 35 + 5) / 10 = 303821.
        QCOMPARE(splitter.gapNs(), qint64(303821));
    }
};

QTEST_GUILESS_MAIN(TestHexFrames)
#include "tst_hexframes.moc"
