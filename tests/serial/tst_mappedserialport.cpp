// The program's port "serialComm1": properties kept while closed, the port
// number resolved at opening, and a device that vanishes while open.

#include "cputime.h"
#include "temporarystore.h"
#include "portrecorder.h"
#include "ptypair.h"
#include "scriptedwaitbox.h"
#include "app/systemclock.h"
#include "serial/portfactory.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestMappedSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void keepsPropertiesUntilItOpensPort16OnLoop();
    void openingAMissingDeviceSaysHowToMapOne();
    void farEndClosingMidStreamClosesThePortOnce();
    void handEditTakesEffectAtTheNextOpen();

private:
    // createSerialComm is given the clock, the wait box and the store. The store is made anew
    // before each test, so each test starts from an empty or freshly written port map.
    SystemClock m_clock;
    ScriptedWaitBox m_waitBox;
    std::unique_ptr<TemporaryStore> m_store;
};

void TestMappedSerialPort::init()
{
    m_store = std::make_unique<TemporaryStore>();
}

void TestMappedSerialPort::keepsPropertiesUntilItOpensPort16OnLoop()
{
    const auto port = createSerialComm(m_clock, m_waitBox, *m_store);
    QCOMPARE(port->objectName(), QStringLiteral("serialComm1"));
    QCOMPARE(port->commPort(), 1);
    // The defaults while closed: Com1, 9600,n,8,1, no handshaking, buffers of 1024 in and 512 out,
    // InputLen 0, RThreshold 1, SThreshold 0 and "?" for parity replacement.
    QCOMPARE(port->settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(port->handshaking(), 0);
    QCOMPARE(port->inBufferSize(), 1024);
    QCOMPARE(port->outBufferSize(), 512);
    QCOMPARE(port->inputLen(), 0);
    QCOMPARE(port->rThreshold(), 1);
    QCOMPARE(port->sThreshold(), 0);
    QCOMPARE(port->parityReplace(), QStringLiteral("?"));

    // Com16 is accepted and Com17 refused. A refused setter keeps the previous value, as the check
    // that commPort is still 16 shows.
    QVERIFY(port->setCommPort(16).ok());
    QVERIFY(port->setSettings(QStringLiteral("115200,S,8,1")).ok());
    QVERIFY(port->setInputLen(5).ok());
    QVERIFY(port->setDtrEnable(true).ok());
    QVERIFY(!port->setHandshaking(4).ok());
    QVERIFY(!port->setCommPort(17).ok());
    QCOMPARE(port->commPort(), 16);
    // The parity letter is stored in lower case, so "S" becomes "s". The same happens with "E"
    // after opening.
    QCOMPARE(port->settings(), QStringLiteral("115200,s,8,1"));
    QString reason;
    // While the port is closed, line queries return an empty optional with a reason filled in, and
    // output fails.
    QVERIFY(!port->dsrHolding(&reason).has_value());
    QVERIFY(!reason.isEmpty());
    QVERIFY(!port->output("x").ok());

    PortRecorder recorder(*port);
    // Com16 has no entry in the store. After opening, the bytes sent come back to the recorder,
    // and DTR set earlier shows up as DSR.
    const Result opened = port->setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QVERIFY(port->portOpen());
    QCOMPARE(port->dsrHolding(), std::optional<bool>(true));   // DTR applied at opening
    QVERIFY(port->output("hello, world").ok());
    QTRY_COMPARE(recorder.data, QByteArray("hello, world"));
    for (const QByteArray &block : recorder.blocks)
        QVERIFY(block.size() <= 5);   // InputLen applied at opening

    // The port number cannot change while the port is open, and the error mentions "open".
    // Settings, by contrast, may change while open.
    const Result renumber = port->setCommPort(2);
    QVERIFY(!renumber.ok());
    QVERIFY2(renumber.error().contains(QLatin1String("open")), qPrintable(renumber.error()));
    QCOMPARE(port->commPort(), 16);
    QVERIFY(port->setSettings(QStringLiteral("9600,E,7,1")).ok());
    QCOMPARE(port->settings(), QStringLiteral("9600,e,7,1"));

    QVERIFY(port->setPortOpen(false).ok());
    QVERIFY(!port->portOpen());
    // Once the port is closed, renumbering works again. The whole test must end without a single
    // loss message.
    QVERIFY(port->setCommPort(2).ok());
    QCOMPARE(recorder.lostMessages, QStringList());
}

void TestMappedSerialPort::openingAMissingDeviceSaysHowToMapOne()
{
    // The map points Com3 at a path that does not exist. The open error must name that path, Com3,
    // the section, the file to edit and where the port properties are set.
    QVERIFY(m_store->writeFile("[Ports]\nCom3=/dev/ttyVelmoraMissing\n"));
    const auto port = createSerialComm(m_clock, m_waitBox, *m_store);
    QVERIFY(port->setCommPort(3).ok());
    const Result r = port->setPortOpen(true);
    QVERIFY(!r.ok());
    for (const char *mention : {"/dev/ttyVelmoraMissing", "Com3", "[Ports]", "\"Velmora II.ini\"", "Port Properties"})
        QVERIFY2(r.error().contains(QLatin1String(mention)), qPrintable(r.error()));
    QVERIFY(!port->portOpen());
}

void TestMappedSerialPort::farEndClosingMidStreamClosesThePortOnce()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // Com1 is mapped to the slave end of a pseudo-terminal pair. The test writes into the pair,
    // and the port reads from the slave end.
    QVERIFY(m_store->writeFile("[Ports]\nCom1=" + pty.slavePath().toUtf8() + "\n"));
    const auto port = createSerialComm(m_clock, m_waitBox, *m_store);
    PortRecorder recorder(*port);
    const Result opened = port->setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    QByteArray sent;
    for (int i = 0; i < 9000; ++i)
        sent.append(char(i * 7 % 251));
    // The port takes in every byte before anybody reads one: the receive
    // notification comes only once all 9000 are in.
    recorder.reading = false;
    // With RThreshold 9000, the one receive notification waits until all 9000 bytes are in the
    // port.
    QVERIFY(port->setRThreshold(9000).ok());
    QVERIFY(pty.write(sent));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.codes.size(), qsizetype(1), 3000);

    // The far end goes while the bytes are still waiting to be read.
    pty.closeMaster();
    // Reading is turned on and the threshold lowered only after the far end has gone. The bytes
    // already waiting must still be delivered before the loss is reported.
    recorder.reading = true;
    QVERIFY(port->setRThreshold(1).ok());

    QTRY_COMPARE_WITH_TIMEOUT(recorder.lostMessages.size(), qsizetype(1), 5000);
    // When the loss is reported the recorder already holds all 9000 bytes, so no data is dropped
    // by the close.
    QCOMPARE(recorder.dataAtLoss, sent.size());
    QCOMPARE(recorder.data, sent);
    QCOMPARE(recorder.blocks.first(), sent);   // what waited is taken in one read
    // The loss message names the device path, so the user can tell which device went away.
    QVERIFY2(recorder.lostMessages.first().contains(pty.slavePath()), qPrintable(recorder.lostMessages.first()));
    QVERIFY(!port->portOpen());

    // Afterwards: no notification, no second loss, and an idle processor.
    const qint64 cpuBefore = cpuMs();
    QTest::qWait(300);
    const qint64 cpuUsed = cpuMs() - cpuBefore;
    // The count of codes must not grow after the loss, and the loss must be reported only once.
    QCOMPARE(recorder.codes.size(), recorder.codesAtLoss);
    QCOMPARE(recorder.lostMessages.size(), qsizetype(1));
    QVERIFY2(cpuUsed < 60, qPrintable(QStringLiteral("%1 ms of processor time in 300 ms").arg(cpuUsed)));
    QVERIFY(!port->output("x").ok());
    QVERIFY(port->input().isEmpty());
}

// The file edited by hand while the program runs: the next opening goes to
// the device the file names now.
void TestMappedSerialPort::handEditTakesEffectAtTheNextOpen()
{
    // Two pseudo-terminal pairs serve as two adapters. Com1 is moved from the first to the second
    // between openings.
    PtyPair first, second;
    QVERIFY(first.isValid() && second.isValid());
    QVERIFY(m_store->writeFile("[Ports]\nCom1=" + first.slavePath().toUtf8() + "\n"));
    const auto port = createSerialComm(m_clock, m_waitBox, *m_store);
    QVERIFY(port->setPortOpen(true).ok());
    QCOMPARE(port->devicePath(), first.slavePath());
    QVERIFY(port->setPortOpen(false).ok());

    // The rewritten file also holds a comment line starting with ";", which must not stop the
    // mapping from being read.
    QVERIFY(m_store->writeFile("[Ports]\n; moved to the second adapter\nCom1=" + second.slavePath().toUtf8() + "\n"));
    const Result reopened = port->setPortOpen(true);
    QVERIFY2(reopened.ok(), qPrintable(reopened.error()));
    QCOMPARE(port->devicePath(), second.slavePath());
    QVERIFY(port->output("hi").ok());
    // Two bytes read at the second pair show that the output went to the newly mapped device.
    QCOMPARE(second.read(2), QByteArray("hi"));
    QVERIFY(port->setPortOpen(false).ok());
}

QTEST_GUILESS_MAIN(TestMappedSerialPort)
#include "tst_mappedserialport.moc"
