// Changes reach the screen at most once a frame (16 ms): the first after a
// quiet frame at once, the rest of a frame's changes together at its end.
#include "display/framelimiter.h"
#include "fakeclock.h"

#include <QtTest>

class TestFrameLimiter : public QObject
{
    Q_OBJECT
private slots:
    void showsAtMostOnceAFrame_data()
    {
        // Events at fake milliseconds: "r5" a change at 5, "f5" the screen
        // brought up to date by its owner at 5, "w5" a timer that wakes the
        // limiter at 5 whether or not it was due.
        QTest::addColumn<QString>("events");
        QTest::addColumn<QList<qint64>>("shows");
        QTest::newRow("one change, at once") << "r0" << QList<qint64>{0};
        QTest::newRow("a frame's changes: the first at once, the rest at its end")
            << "r0 r1 r5 r15" << QList<qint64>{0, 16};
        QTest::newRow("a change after a quiet frame, at once") << "r0 r40" << QList<qint64>{0, 40};
        QTest::newRow("the frame's last moment waits") << "r0 r15" << QList<qint64>{0, 16};
        QTest::newRow("a flood: once a frame")
            << "r0 r2 r4 r6 r8 r10 r12 r14 r16 r18 r20 r22 r24 r26 r28 r30 r32 r34 r36 r38 r40 r42 r44 r46 r48 r50"
            << QList<qint64>{0, 16, 32, 48, 64};
        QTest::newRow("an owner's update starts the frame") << "r0 f5 r6" << QList<qint64>{0, 21};
        QTest::newRow("an owner's update takes what waits") << "r0 r3 f5" << QList<qint64>{0};
        QTest::newRow("an early wake waits for the frame's end") << "r0 r2 w9" << QList<qint64>{0, 16};
        QTest::newRow("a wake with nothing waiting shows nothing") << "r0 w30" << QList<qint64>{0};
    }
    void showsAtMostOnceAFrame()
    {
        QFETCH(QString, events);
        QFETCH(QList<qint64>, shows);
        FakeClock clock;
        const qint64 start = clock.nowMs();
        QList<qint64> shown;
        FrameLimiter *self = nullptr;
        FrameLimiter limiter(
            [&](qint64 deadlineNs) {
                clock.at((deadlineNs + 999999) / 1000000, [&] { self->wake(); });
            },
            [&] { shown << clock.nowMs() - start; });
        self = &limiter;
        limiter.setClock(&clock);
        for (const QString &e : events.split(QLatin1Char(' '))) {
            const qint64 at = start + e.mid(1).toLongLong();
            const QChar kind = e.at(0);
            clock.at(at, [&, kind] {
                if (kind == QLatin1Char('r'))
                    limiter.request();
                else if (kind == QLatin1Char('f'))
                    limiter.shownNow();
                else
                    limiter.wake();
            });
        }
        clock.advance(200);
        QCOMPARE(shown, shows);
        QCOMPARE(limiter.shows(), shows.size());
        QVERIFY(!limiter.pending());
    }

    // A change waiting for its frame when the pane moves to another clock
    // (whose time may stand far before the first's) shows on the new one.
    void aWaitingChangeShowsOnANewClock()
    {
        FakeClock first, second;
        second.setNow(5);
        QList<qint64> shown;
        FrameLimiter *self = nullptr;
        const auto armOn = [&self](FakeClock &clock) {
            return [&self, &clock](qint64 deadlineNs) {
                clock.at((deadlineNs + 999999) / 1000000, [&self] { self->wake(); });
            };
        };
        FrameLimiter limiter(armOn(first), [&] { shown << second.nowMs(); });
        self = &limiter;
        limiter.setClock(&first);
        limiter.request();
        first.advance(1);
        limiter.request();   // waits for the frame's end on the first clock
        QCOMPARE(shown.size(), 1);
        limiter.setTiming(&second, armOn(second));
        second.advance(1);
        QCOMPARE(shown, (QList<qint64>{5, 5}));
        limiter.request();
        second.advance(20);
        QCOMPARE(shown, (QList<qint64>{5, 5, 21}));
    }
};

QTEST_MAIN(TestFrameLimiter)
#include "tst_framelimiter.moc"
