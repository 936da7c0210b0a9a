// The wall time of session entries as text: the record's ISO 8601 form and
// the Session window's time of day, written and read back.

#include "transfer/walltime.h"

#include <QtTest>

class TestWallTime : public QObject
{
    Q_OBJECT
private slots:
    void texts_data()
    {
        // wallUs counts microseconds since the Unix epoch in UTC. offset is in seconds east of
        // UTC, so 3600 gives +01:00 and −19800 gives −05:30.
        QTest::addColumn<qint64>("wallUs");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("iso");
        QTest::addColumn<QByteArray>("timeOfDay");
        // 1741940813589793 us is 2025-03-14T08:26:53.589793 UTC.
        QTest::newRow("an hour east") << Q_INT64_C(1741940813589793) << 3600
                                      << QByteArray("2025-03-14T09:26:53.589793+01:00")
                                      << QByteArray("09:26:53.589793");
        QTest::newRow("half hours west") << Q_INT64_C(1741940813589793) << -19800
                                         << QByteArray("2025-03-14T02:56:53.589793-05:30")
                                         << QByteArray("02:56:53.589793");
        QTest::newRow("leading zeros of the microseconds") << Q_INT64_C(1741940813000007) << 0
                                                           << QByteArray("2025-03-14T08:26:53.000007+00:00")
                                                           << QByteArray("08:26:53.000007");
        QTest::newRow("past midnight in its offset") << Q_INT64_C(1741995000000000) << 3600
                                                     << QByteArray("2025-03-15T00:30:00.000000+01:00")
                                                     << QByteArray("00:30:00.000000");
        // −1 µs lies before the epoch, so the fraction must come out as 999999 of the previous
        // second, not as a negative number.
        QTest::newRow("before 1970") << Q_INT64_C(-1) << 0 << QByteArray("1969-12-31T23:59:59.999999+00:00")
                                     << QByteArray("23:59:59.999999");
    }
    void texts()
    {
        QFETCH(qint64, wallUs);
        QFETCH(int, offset);
        QFETCH(QByteArray, iso);
        QFETCH(QByteArray, timeOfDay);
        WallTimeText wall;
        // append() adds to what the buffer already holds, so the leading "x" must survive and the
        // time follows it in double quotes.
        QByteArray out = "x";
        wall.append(out, wallUs, offset);
        QCOMPARE(out, "x\"" + iso + '"');
        // Another moment of the same second comes from the second kept from
        // the first call.
        const qint64 secondStart = wallUs - (wallUs % 1000000 + 1000000) % 1000000;
        out.clear();
        wall.append(out, secondStart + 123456, offset);
        // Only the six fraction digits change: the first 20 characters end at the decimal point,
        // and the offset starts at index 26.
        QCOMPARE(out, '"' + iso.left(20) + "123456" + iso.mid(26) + '"');
        QCOMPARE(timeOfDayText(wallUs, offset), timeOfDay);
        qint64 readUs = 0;
        // Starting at 1 makes the check meaningful for the rows with offset 0, since the parser
        // must write the 0 itself.
        int readOffset = 1;
        QVERIFY(parseWallTime(iso, &readUs, &readOffset));
        QCOMPARE(readUs, wallUs);
        QCOMPARE(readOffset, offset);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("one digit short") << QByteArray("2025-03-14T09:26:53.589793+01:0");
        QTest::newRow("no such day") << QByteArray("2025-02-30T09:26:53.589793+01:00");
        QTest::newRow("no such hour") << QByteArray("2025-03-14T24:26:53.589793+01:00");
        QTest::newRow("offset of a day") << QByteArray("2025-03-14T09:26:53.589793+24:00");
        QTest::newRow("a letter for a digit") << QByteArray("2025-03-14T09:2x:53.589793+01:00");
        QTest::newRow("Z for the offset") << QByteArray("2025-03-14T09:26:53.589793Z00:00");
        QTest::newRow("in quotes") << QByteArray("\"2025-03-14T09:26:53.589793+01:00\"");
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        // Both outputs start at 5, so the checks below show that a refused text writes neither of
        // them.
        qint64 us = 5;
        int offset = 5;
        QVERIFY(!parseWallTime(text, &us, &offset));
        QCOMPARE(us, 5);
        QCOMPARE(offset, 5);
    }
};

QTEST_GUILESS_MAIN(TestWallTime)
#include "tst_walltime.moc"
