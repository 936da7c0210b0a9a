// The one road out: a write that works is recorded with its cause and told
// to those who follow the line; one that fails is neither.
#include "fakeport.h"
#include "recordingtap.h"
#include "tickingclock.h"
#include "transfer/linetraffic.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(SendCause)

class TestLineTraffic : public QObject
{
    Q_OBJECT
private slots:
    void sendWritesThenRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SendCause>("cause");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("failure");   // what the port says to output(); empty: nothing
        QTest::addColumn<QString>("report");    // what the record gets; empty: nothing
        QTest::newRow("typed key") << QByteArray("A") << SendCause::key() << true << "" << "sent key 41";
        QTest::newRow("command part") << QByteArray("PWR\r") << SendCause::command(true, 3, "power") << true << ""
                                      << "sent press 5057520d";
        // A command that writes nothing still writes, and the record shows it.
        QTest::newRow("empty write") << QByteArray() << SendCause::command(false, 1, "") << true << ""
                                     << "sent release ";
        QTest::newRow("file chunk") << QByteArray("\x00\xff", 2) << SendCause::fromFile("/tmp/f.bin", 4096) << true
                                    << "" << "sent file 00ff";
        QTest::newRow("dial") << QByteArray("ATDT5551234\r\n") << SendCause::dial() << true << ""
                              << "sent dial 41544454353535313233340d0a";
        QTest::newRow("hang up") << QByteArray("ATH") << SendCause::hangup() << true << "" << "sent hangup 415448";
        QTest::newRow("script line") << QByteArray("ls\r") << SendCause::script("/s/boot.lua", 7) << true << ""
                                     << "sent script 6c730d";
        QTest::newRow("protocol") << QByteArray("\x15") << SendCause::transfer("XMODEM") << true << ""
                                  << "sent transfer 15";
        QTest::newRow("port closed") << QByteArray("A") << SendCause::key() << false << "" << "";
        QTest::newRow("write refused") << QByteArray("A") << SendCause::key() << true << "Device gone" << "";
    }
    void sendWritesThenRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(SendCause, cause);
        QFETCH(bool, open);
        QFETCH(QString, failure);
        QFETCH(QString, report);
        FakePort port;
        QVERIFY(port.setPortOpen(open));
        if (!failure.isEmpty())
            port.failures.insert(QStringLiteral("output"), failure);
        SessionTapPoint point;
        RecordingTap tap;
        point.attach(tap);
        LineTraffic traffic(port, point);
        QSignalSpy followed(&traffic, &LineTraffic::sent);

        const Result r = traffic.send(bytes, cause);

        QCOMPARE(r.ok(), !report.isEmpty());
        if (!failure.isEmpty())
            QCOMPARE(r.error(), failure);
        if (!open)
            QVERIFY(!r.error().isEmpty());
        QCOMPARE(port.writes, r.ok() ? QList<QByteArray>{bytes} : QList<QByteArray>{});
        QCOMPARE(tap.reports, report.isEmpty() ? QStringList() : QStringList{report});
        QCOMPARE(followed.size(), r.ok() ? 1 : 0);
        if (r.ok()) {
            QCOMPARE(followed.first().at(0).toByteArray(), bytes);
            const SendCause told = followed.first().at(1).value<SendCause>();
            QCOMPARE(told.source, cause.source);
            QCOMPARE(tap.causes.first().source, cause.source);
            QCOMPARE(tap.causes.first().slot, cause.slot);
            QCOMPARE(tap.causes.first().name, cause.name);
            QCOMPARE(tap.causes.first().file, cause.file);
            QCOMPARE(tap.causes.first().offset, cause.offset);
            QCOMPARE(tap.causes.first().line, cause.line);
            QCOMPARE(tap.causes.first().protocol, cause.protocol);
        }
    }

    // Without a recording the write goes out all the same.
    void sendWithoutARecording()
    {
        FakePort port;
        QVERIFY(port.setPortOpen(true));
        LineTraffic traffic(port);
        QVERIFY(traffic.send("AT\r", SendCause::key()));
        QCOMPARE(port.written(), QByteArray("AT\r"));
        QCOMPARE(&traffic.port(), static_cast<SerialPort *>(&port));
    }

    // With a clock, a write that works reads it once: the record and the
    // writer get that one reading. A write that fails reads nothing and
    // hands the writer no time; without a clock there is none to hand.
    void oneReadingForRecordAndWriter_data()
    {
        QTest::addColumn<bool>("withClock");
        QTest::addColumn<bool>("refused");
        QTest::newRow("timed") << true << false;
        QTest::newRow("refused") << true << true;
        QTest::newRow("no clock") << false << false;
    }
    void oneReadingForRecordAndWriter()
    {
        QFETCH(bool, withClock);
        QFETCH(bool, refused);
        FakePort port;
        QVERIFY(port.setPortOpen(true));
        if (refused)
            port.failures.insert(QStringLiteral("output"), QStringLiteral("Device gone"));
        TickingClock clock;
        SessionTapPoint point;
        RecordingTap tap;
        point.attach(tap);
        LineTraffic traffic(port, point);
        if (withClock)
            traffic.setClock(&clock);
        std::optional<qint64> at = 1;   // a stale value the send must not leave
        const qint64 readingsBefore = clock.readings;

        const Result r = traffic.send("AT\r", SendCause::key(), &at);

        QCOMPARE(r.ok(), !refused);
        QCOMPARE(tap.reports, refused ? QStringList() : QStringList{"sent key 41540d"});
        if (withClock && !refused) {
            QCOMPARE(clock.readings, readingsBefore + 1);
            QCOMPARE(tap.sentTimes, QList<qint64>{clock.lastNs / 1000});
            QCOMPARE(at, std::optional<qint64>(tap.sentTimes.first()));
        } else {
            QCOMPARE(clock.readings, readingsBefore);
            QVERIFY(tap.sentTimes.isEmpty());
            QCOMPARE(at, std::nullopt);
        }
    }

    // The record gets the bytes before those who follow the line hear of
    // them, so a follower that writes itself is recorded after them.
    void recordedBeforeFollowersHear()
    {
        FakePort port;
        QVERIFY(port.setPortOpen(true));
        SessionTapPoint point;
        RecordingTap tap;
        point.attach(tap);
        LineTraffic traffic(port, point);
        QObject::connect(&traffic, &LineTraffic::sent, [&](const QByteArray &bytes, const SendCause &cause) {
            if (cause.source == SendSource::Key)
                QVERIFY(traffic.send(bytes.toLower(), SendCause::script("echo.lua", 1)));
        });
        QVERIFY(traffic.send("A", SendCause::key()));
        QCOMPARE(tap.reports, (QStringList{"sent key 41", "sent script 61"}));
        QCOMPARE(port.writes, (QList<QByteArray>{"A", "a"}));
    }
};

QTEST_GUILESS_MAIN(TestLineTraffic)
#include "tst_linetraffic.moc"
