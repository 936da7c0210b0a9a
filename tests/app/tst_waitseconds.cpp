#include "app/systemclock.h"
#include "fakeclock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestWaitSeconds : public QObject
{
    Q_OBJECT
private slots:
    void runsOtherHandlersWhileWaiting()
    {
        SystemClock clock;
        int ticks = 0;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
        t.start(10);
        QElapsedTimer wall;
        wall.start();
        waitSeconds(clock, 0.2);
        QVERIFY(wall.elapsed() >= 200);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    void zeroReturnsWithoutServingEvents()
    {
        SystemClock clock;
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        waitSeconds(clock, 0);
        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
    }

    // The clock is monotonic: a wait lasts what it asks for, whatever the
    // time of day, so a wait begun just before midnight is not a second long.
    void waitLastsExactlyWhatIsAsked_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<double>("seconds");
        QTest::newRow("midday") << qint64(43200000) << 1.0;
        QTest::newRow("1.5 s before midnight") << qint64(86398500) << 1.0;
        QTest::newRow("splash 3 s before midnight") << qint64(86397000) << 3.0;
        QTest::newRow("tenths") << qint64(5) << 0.3;
    }
    void waitLastsExactlyWhatIsAsked()
    {
        QFETCH(qint64, start);
        QFETCH(double, seconds);
        FakeClock clock;
        clock.setNow(start);
        waitSeconds(clock, seconds);
        QCOMPARE(clock.nowMs() - start, qint64(seconds * 1000 + 0.5));
    }

    // A pause counts from the exact moment it starts, not from the last
    // whole millisecond.
    void waitCountsFromTheExactMoment()
    {
        FakeClock clock;
        clock.advanceNs(700001);
        const qint64 start = clock.nowNs();
        waitSeconds(clock, 0.1);
        QCOMPARE(clock.nowNs() - start, qint64(100000000));
        waitSeconds(clock, 0.0000005);
        QCOMPARE(clock.nowNs() - start, qint64(100000500));
    }

    void realWaitEndsOnTime()
    {
        SystemClock clock;
        for (int i = 0; i < 5; ++i) {
            const qint64 deadline = clock.nowMs() + 20;
            clock.waitUntil(deadline);
            QVERIFY(clock.nowMs() >= deadline);
        }
        // Deadlines between whole milliseconds, in the served and the slept
        // part of a wait.
        for (const qint64 ahead : {qint64(5300001), qint64(900007), qint64(1)}) {
            const qint64 deadline = clock.nowNs() + ahead;
            clock.waitUntilNs(deadline);
            QVERIFY(clock.nowNs() >= deadline);
        }
    }

    // Ending the program ends a wait in progress; it must not go on turning
    // over an event loop that can no longer run. Last: the quit stays in force.
    void quittingEndsTheWait()
    {
        SystemClock clock;
        qint64 waited = -1;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(20, [] { QCoreApplication::quit(); });
            QElapsedTimer wall;
            wall.start();
            waitSeconds(clock, 5);
            waited = wall.elapsed();
        });
        QCoreApplication::exec();
        QVERIFY2(waited >= 0 && waited < 2000, qPrintable(QString::number(waited)));
    }
};

QTEST_MAIN(TestWaitSeconds)
#include "tst_waitseconds.moc"
