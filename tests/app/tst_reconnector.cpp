// "Reconnect Automatically": the wait for a lost device, its pauses after
// failed attempts, and a real port whose device path is a link that goes and
// comes back leading to another pseudo-terminal.
#include "app/reconnector.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "ptypair.h"
#include "scriptedwaitbox.h"
#include "serial/mappedserialport.h"
#include "temporarystore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <termios.h>

namespace {

// A fake port that notes the time of every attempt to open it.
class AttemptedPort : public FakePort
{
public:
    explicit AttemptedPort(const FakeClock &clock) : m_clock(clock) {}
    Result setPortOpen(bool open) override
    {
        if (open)
            attempts << m_clock.nowMs();
        return FakePort::setPortOpen(open);
    }
    QList<qint64> attempts;

private:
    const FakeClock &m_clock;
};

struct Fixture
{
    FakeClock clock;
    AttemptedPort port{clock};
    Reconnector reconnector{port, clock};
    QSignalSpy reopened{&reconnector, &Reconnector::reopened};

    // The port was open and its device went away.
    Fixture()
    {
        (void)port.setPortOpen(true);
        port.attempts.clear();
        port.loseDevice(QStringLiteral("gone"));
        reconnector.watch();
    }

    // Time passes in steps of the timer's tick.
    void runFor(qint64 ms)
    {
        for (qint64 end = clock.nowMs() + ms; clock.nowMs() < end;) {
            clock.advance(Reconnector::tickMs);
            reconnector.tick();
        }
    }
};

QList<qint64> since(const QList<qint64> &times, qint64 start)
{
    QList<qint64> out;
    for (qint64 t : times)
        out << t - start;
    return out;
}

} // namespace

class TestReconnector : public QObject
{
    Q_OBJECT
private slots:
    void opensWhenTheDeviceIsBack();
    void failedAttemptsWaitLongerEachTime();
    void stopsWaiting_data();
    void stopsWaiting();
    void linkToAnotherPseudoTerminal();
};

void TestReconnector::opensWhenTheDeviceIsBack()
{
    Fixture f;
    f.runFor(3000);
    QVERIFY(f.port.attempts.isEmpty());
    QVERIFY(!f.port.portOpen());
    QVERIFY(f.reconnector.isWatching());

    const qint64 back = f.clock.nowMs();
    f.port.deviceBack = true;
    f.runFor(1000);
    QCOMPARE(since(f.port.attempts, back), QList<qint64>({Reconnector::tickMs}));
    QVERIFY(f.port.portOpen());
    QCOMPARE(f.reopened.size(), 1);
    QVERIFY(!f.reconnector.isWatching());
}

// The node is there but refuses to open (its group not yet set): attempts
// come after 200, 400, 800, 1600, 2000 and 2000 ms. Once the device has been seen
// gone, its next return is tried at once.
void TestReconnector::failedAttemptsWaitLongerEachTime()
{
    Fixture f;
    f.port.failures.insert(QStringLiteral("open"), QStringLiteral("Permission denied"));
    f.port.deviceBack = true;
    const qint64 start = f.clock.nowMs();
    f.runFor(5500);
    QCOMPARE(since(f.port.attempts, start), QList<qint64>({100, 300, 700, 1500, 3100, 5100}));
    QCOMPARE(f.reopened.size(), 0);

    f.port.deviceBack = false;
    f.runFor(2000);
    f.port.attempts.clear();
    const qint64 gone = f.clock.nowMs();
    f.port.deviceBack = true;
    f.port.failures.clear();
    f.runFor(1000);
    QCOMPARE(since(f.port.attempts, gone), QList<qint64>({100}));
    QCOMPARE(f.reopened.size(), 1);
}

void TestReconnector::stopsWaiting_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stopped") << "stop";
    QTest::newRow("number changed") << "number";
    QTest::newRow("opened another way") << "opened";
}

void TestReconnector::stopsWaiting()
{
    QFETCH(QString, how);
    Fixture f;
    if (how == QLatin1String("stop"))
        f.reconnector.stop();
    else if (how == QLatin1String("number"))
        QVERIFY(f.port.setCommPort(2));
    else
        QVERIFY(f.port.setPortOpen(true));
    f.port.attempts.clear();
    f.port.deviceBack = true;
    f.runFor(3000);
    QVERIFY(!f.reconnector.isWatching());
    QVERIFY(f.port.attempts.isEmpty());
    QCOMPARE(f.reopened.size(), 0);
}

// Com1 opens a link. The far end goes, the link goes; a new pseudo-terminal
// comes and the link leads to it: the port opens again with its settings,
// takes what the new far end sends, and sends it only what is written after.
void TestReconnector::linkToAnotherPseudoTerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("adapter"));
    TemporaryStore settings;
    settings.store().setText(QStringLiteral("Ports/Com1"), link);
    QVERIFY(settings.store().write());

    auto first = std::make_unique<PtyPair>();
    QVERIFY(first->isValid());
    QVERIFY(QFile::link(first->slavePath(), link));

    FakeClock clock;
    ScriptedWaitBox waitBox;
    MappedSerialPort port(clock, waitBox, settings, [] { return QList<PortMap::SystemDevice>(); });
    QVERIFY(port.setSettings(QStringLiteral("19200,N,8,2")));
    QByteArray received;
    connect(&port, &SerialPort::commNotification, this, [&](int code) {
        if (code == SerialPort::EvReceive)
            received += port.input();
    });
    QSignalSpy lost(&port, &SerialPort::deviceLost);
    Reconnector reconnector(port, clock);
    QSignalSpy reopened(&reconnector, &Reconnector::reopened);

    Result r = port.setPortOpen(true);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QVERIFY(port.output("before"));
    QCOMPARE(first->read(6), QByteArray("before"));

    first->closeMaster();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QVERIFY(!port.portOpen());
    reconnector.watch();
    QVERIFY(QFile::remove(link));
    first.reset();
    for (int i = 0; i < 5; ++i) {
        clock.advance(Reconnector::tickMs);
        reconnector.tick();
    }
    QVERIFY(!port.portOpen());

    PtyPair second;
    QVERIFY(second.isValid());
    QVERIFY(QFile::link(second.slavePath(), link));
    QVERIFY(port.deviceIsBack());
    clock.advance(Reconnector::tickMs);
    reconnector.tick();
    QCOMPARE(reopened.size(), 1);
    QVERIFY(port.portOpen());
    termios t{};
    QCOMPARE(::tcgetattr(second.masterFd(), &t), 0);   // the master answers for its slave
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QVERIFY(t.c_cflag & CSTOPB);
    QCOMPARE(port.deviceName(), QStringLiteral("Com1 (%1)").arg(link));

    QVERIFY(second.write("reply"));
    QTRY_COMPARE(received, QByteArray("reply"));
    QVERIFY(port.output("after"));
    QCOMPARE(second.readAll(300), QByteArray("after"));
    QCOMPARE(lost.size(), 1);
    QVERIFY(port.setPortOpen(false));
}

QTEST_GUILESS_MAIN(TestReconnector)
#include "tst_reconnector.moc"
