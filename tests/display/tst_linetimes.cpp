#include "display/hextokens.h"
#include "display/linetimes.h"
#include "display/linetimetext.h"
#include "display/panetext.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "readfile.h"
#include "transfer/sessionrecorder.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// A pane fed as the receive path feeds it: blocks from the line with the
// time they were read, and empty lines the program adds.
struct TimedPane
{
    FakeClock clock;
    PaneText pane;
    LineTimes times;

    void received(QByteArrayView bytes, qint64 afterUs)
    {
        clock.advanceNs(afterUs * 1000);
        const qint64 at = pane.end();
        pane.append(bytes);
        times.stamp(at, pane.end(), clock.nowUs());
    }
    void added(QByteArrayView bytes) { pane.append(bytes); }
    void follow() { times.follow(pane.front(), pane.end()); }

    // Each line (ended by CR LF) as "text@time", the time in microseconds
    // since the clock's start, "-" for none.
    QStringList lines() const
    {
        QStringList out;
        const QByteArray &t = pane.text();
        qint64 start = 0;
        for (;;) {
            const qsizetype lf = t.indexOf("\r\n", start);
            const qint64 end = lf < 0 ? t.size() : lf + 2;
            if (start == end && lf < 0)
                break;
            const std::optional<qint64> time = times.lineTime(pane.front() + start, pane.front() + end);
            out << QString::fromLatin1(t.mid(start, end - start)).replace(QStringLiteral("\r\n"), QString()) + u'@'
                       + (time ? QString::number(*time - startUs) : QStringLiteral("-"));
            if (lf < 0)
                break;
            start = end;
        }
        return out;
    }
    const qint64 startUs = clock.nowUs();
};

} // namespace

class TestLineTimes : public QObject
{
    Q_OBJECT
public:
    TestLineTimes()
    {
        // Local time five and a half hours ahead of UTC, with no summer
        // time: times of day differ from UTC ones.
        qputenv("TZ", "XST-5:30");
        tzset();
    }

private slots:
    void timeOfEachLine()
    {
        TimedPane p;
        p.received("OK\r\n", 1000);
        p.added("\r\n\r\n");                  // levelling
        p.received("AB", 2500);
        p.received("C\r\n", 700);             // the line keeps its first byte's time
        p.received("x\r", 50);                // CR now, LF with the next read
        p.received("\nyz\r\n", 60);
        p.received("\r\n", 10);               // an empty line from the line has a time
        QCOMPARE(p.lines(), (QStringList{"OK@1000", "@-", "@-", "ABC@3500", "x@4250", "yz@4310", "@4320"}));
    }

    // A line cut in its middle shows the time of its first character still
    // there; the times kept never outnumber the characters.
    void followsTheCut()
    {
        TimedPane p;
        p.received("hello ", 100);
        p.received("world\r\nnext\r\n", 200);
        p.pane.cutFront(3);
        p.follow();
        QCOMPARE(p.lines(), (QStringList{"lo world@100", "next@300"}));
        p.pane.cutFront(5);
        p.follow();
        QCOMPARE(p.lines(), (QStringList{"rld@300", "next@300"}));
        for (int i = 0; i < 30000; ++i) {
            if (p.pane.length() > 16000) {
                p.pane.cutFront(4096);
                p.follow();
            }
            p.received("line\r\n", 10);
            if (i % 3 == 0)
                p.added("\r\n");
            QVERIFY(p.times.size() <= p.pane.length() + 1);
        }
        QVERIFY(p.times.size() > 2000);
        QCOMPARE(p.times.timeAt(p.pane.end() - 1), p.clock.nowUs());
    }

    void backspaceAndEdits()
    {
        TimedPane p;
        p.received("abc", 100);
        p.pane.removeLast();
        p.follow();
        p.added("\r\n");
        QCOMPARE(p.lines(), (QStringList{"ab@100"}));
        QVERIFY(!p.times.timeAt(p.pane.end() - 1));
        // A character typed in the middle has no time; what follows keeps its own.
        p.received("de", 100);
        p.pane.applyUserEdit(4, 1, "XY");
        p.times.edit(p.pane.front() + 4, 1, 2);
        QCOMPARE(p.lines(), (QStringList{"ab@100", "XYe@200"}));
        QVERIFY(!p.times.timeAt(p.pane.front() + 4));
        QCOMPARE(p.times.timeAt(p.pane.front() + 6), p.startUs + 200);
    }

    // In HEX the rows show the times of the bytes they start with; the times
    // go back to their characters in ASCII.
    void switchToHexAndBack()
    {
        TimedPane p;
        p.received("OK\r\n", 10);
        p.received("AB", 20);
        const qint64 oldFront = p.pane.front();
        const QByteArray old = p.pane.text();
        p.pane.clear();
        const qint64 hexFront = p.pane.front();
        p.pane.append(toHex(old));
        p.times.toHexForm(oldFront, hexFront);
        QCOMPARE(p.times.timeAt(hexFront + 4 * 3 + 3), p.startUs + 10);
        QCOMPARE(p.times.timeAt(hexFront + 4 * 4), p.startUs + 30);
        QCOMPARE(p.times.lineTime(hexFront + 16, hexFront + 24), p.startUs + 30);
        // A HEX frame on a row of its own, after a line break the program added.
        p.added("\r\n");
        p.clock.advanceNs(5000);
        const qint64 at = p.pane.end();
        p.pane.append(toHex("\x01\x03"));
        p.times.stamp(at, p.pane.end(), p.clock.nowUs());
        QCOMPARE(p.times.lineTime(at, p.pane.end()), p.startUs + 35);

        const QByteArray hex = p.pane.text();
        const qint64 hexStart = p.pane.front();
        p.pane.clear();
        const qint64 asciiFront = p.pane.front();
        p.pane.append(tokensToText(hex));
        p.times.fromHexForm(hex, hexStart, asciiFront);
        QCOMPARE(p.lines(), (QStringList{"OK@10", "AB@30", "\x01\x03@35"}));
    }

    void previousLine()
    {
        TimedPane p;
        p.received("one\r\n", 100);
        p.added("\r\n\r\n");
        p.received("tw", 50);
        p.received("o\r\nthree", 50);
        const qint64 f = p.pane.front();
        const qsizetype two = p.pane.text().indexOf("tw");
        const qsizetype three = p.pane.text().indexOf("three");
        QCOMPARE(p.times.previousLineTime(p.pane.text(), f, f + two), p.startUs + 100);
        // The line before "three" is "two", whose first byte came at 150.
        QCOMPARE(p.times.previousLineTime(p.pane.text(), f, f + three), p.startUs + 150);
        QVERIFY(!p.times.previousLineTime(p.pane.text(), f, f));
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00.000";
        QTest::newRow("rounded down") << qint64(999) << "00:00:00.000";
        QTest::newRow("a millisecond") << qint64(1000) << "00:00:00.001";
        QTest::newRow("minutes") << qint64(61234567) << "00:01:01.234";
        QTest::newRow("past a day") << qint64(25) * 3600 * 1000000 + 1 << "25:00:00.000";
        QTest::newRow("100 hours") << qint64(100) * 3600 * 1000000 << "100:00:00.000";
        QTest::newRow("negative") << qint64(-1500) << "-00:00:00.001";
    }
    void durations()
    {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        QCOMPARE(LineTimeText::duration(us), text);
    }

    void formats()
    {
        LineTimeText text;
        // 2024-03-01 23:59:59.999 UTC at clock time 5 s.
        const qint64 wall = qint64(1709337599) * 1000000 + 999000;
        text.setWallAnchor(5000000, wall);
        QCOMPARE(text.timeOfDay(5000000), QStringLiteral("05:29:59.999"));
        QCOMPARE(text.timeOfDay(5000999), QStringLiteral("05:29:59.999"));
        QCOMPARE(text.timeOfDay(5001000), QStringLiteral("05:30:00.000"));
        // Local midnight passes at 18:30 UTC.
        QCOMPARE(text.timeOfDay(5000000 + qint64(18 * 3600 + 30 * 60) * 1000000 + 1000),
                 QStringLiteral("00:00:00.000"));

        QVERIFY(text.text(TimestampFormat::SinceConnect, 7000000, std::nullopt).isEmpty());
        text.connected(6000000);
        text.connected(9000000);
        QCOMPARE(text.text(TimestampFormat::SinceConnect, 7500000, std::nullopt), QStringLiteral("00:00:01.500"));
        QCOMPARE(text.text(TimestampFormat::SinceConnect, 9000250, std::nullopt), QStringLiteral("00:00:00.000"));
        QCOMPARE(text.text(TimestampFormat::SincePreviousLine, 9000250, 7000000), QStringLiteral("00:00:02.000"));
        QCOMPARE(text.text(TimestampFormat::SincePreviousLine, 9000250, std::nullopt), QStringLiteral("00:00:00.000"));
        QCOMPARE(text.text(TimestampFormat::TimeOfDay, 5000000, std::nullopt), QStringLiteral("05:29:59.999"));
        QVERIFY(text.text(TimestampFormat::Off, 5000000, std::nullopt).isEmpty());
        QCOMPARE(text.timeOfDay(5000000).size(), LineTimeText::width);

        for (int i = 0; i < 2 * LineTimeText::keptConnects; ++i)
            text.connected(10000000 + i);
        QCOMPARE(text.text(TimestampFormat::SinceConnect, 10000000 + 3 * LineTimeText::keptConnects, std::nullopt),
                 LineTimeText::duration(LineTimeText::keptConnects + 1));
    }

    // The time column and the session record tell the same times: the time
    // of day to the millisecond of the record's, the time since connect to
    // the millisecond of the record's difference.
    void agreesWithTheSessionRecord()
    {
        FakePort port;
        FakeClock clock;
        SessionTapPoint tap;
        SessionRecorder recorder(port, clock, tap);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.jsonl"));
        clock.advanceNs(123456789);
        const qint64 startUs = clock.nowUs();
        QVERIFY(recorder.start(path));
        LineTimeText text;
        text.setWallAnchor(startUs, recorder.history().at(0).wallUs);

        clock.advanceNs(1500999);
        QVERIFY(port.setPortOpen(true));
        text.connected(clock.nowUs());

        PaneText pane;
        LineTimes times;
        const QList<QByteArray> blocks = {"login: ", "root\r\n", "# ", "ls\r\n", "bin\r\n"};
        const QList<qint64> gapsNs = {999999, 1234567891, 1000, 7654321, 999};
        QStringList shown;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            clock.advanceNs(gapsNs[i]);
            tap->received(blocks[i]);
            const qint64 at = pane.end();
            pane.append(blocks[i]);
            times.stamp(at, pane.end(), clock.nowUs());
            shown << text.text(TimestampFormat::TimeOfDay, *times.timeAt(at), std::nullopt) + u' '
                         + text.text(TimestampFormat::SinceConnect, *times.timeAt(at), std::nullopt);
        }
        recorder.stop();

        // "t":"2024-...T05:29:59.999123+05:30" and "s":1.234567 of each
        // received entry, from the record's own lines.
        static const QRegularExpression entry(
            QStringLiteral("\"t\":\"[0-9-]+T([0-9:]+\\.[0-9]{3})[0-9]{3}\\+05:30\",\"s\":([0-9]+)\\.([0-9]{6}),\"kind\":\"(\\w+)\""));
        QStringList recorded;
        qint64 openedUs = -1;
        for (const QByteArray &line : readFile(path).split('\n')) {
            const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
            if (!m.hasMatch())
                continue;
            const qint64 us = m.captured(2).toLongLong() * 1000000 + m.captured(3).toLongLong();
            if (line.contains("\"change\":\"opened\""))
                openedUs = us;
            if (m.captured(4) == QLatin1String("rx"))
                recorded << m.captured(1) + u' ' + LineTimeText::duration(us - openedUs);
        }
        QCOMPARE(recorded.size(), blocks.size());
        QVERIFY(openedUs > 0);
        QCOMPARE(shown, recorded);
    }
};

QTEST_GUILESS_MAIN(TestLineTimes)
#include "tst_linetimes.moc"
