// A real terminal device (the slave side of a pty pair) behind DevicePort; the
// test plays the far end on the master side.

#include "portrecorder.h"
#include "ptypair.h"
#include "serial/deviceport.h"

#include <QRegularExpression>
#include <QtTest>

#include <termios.h>

class TestDevicePort : public QObject
{
    Q_OBJECT
private slots:
    void allByteValuesPassBothWays();
    void settingsReachTheDevice_data();
    void settingsReachTheDevice();
    void invalidSettingsChangeNothing_data();
    void invalidSettingsChangeNothing();
    void flowControlReachesTheDevice_data();
    void flowControlReachesTheDevice();
    void portInUseFailsNamingTheDevice();
    void fullDeviceHoldsOutputWithoutLoss();
    void xoffHoldsOutputUntilXon_data();
    void xoffHoldsOutputUntilXon();
    void modemLinesOnAPtyAreQuietlyUnavailable();
    void oneWakeUpReadsWhatTheDeviceHolds_data();
    void oneWakeUpReadsWhatTheDeviceHolds();
};

namespace {

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

termios deviceTermios(const PtyPair &pty)
{
    termios t{};
    // The master answers with the terminal settings of its slave.
    tcgetattr(pty.masterFd(), &t);
    return t;
}

// A pseudo-terminal keeps these framing bits (it forces 8 data bits and
// no parity enable), which still tell every parity letter apart.
const tcflag_t framingBits = PARODD | CMSPAR | CSTOPB;

} // namespace

void TestDevicePort::allByteValuesPassBothWays()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    DevicePort port(pty.slavePath());
    PortRecorder recorder(port);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    QVERIFY(pty.write(allByteValues()));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.data.size(), qsizetype(256), 3000);
    QCOMPARE(recorder.data, allByteValues());

    QVERIFY(port.output(allByteValues()).ok());
    QCOMPARE(pty.read(256), allByteValues());
    QTRY_COMPARE_WITH_TIMEOUT(port.outBufferCount().value_or(-1), 0, 3000);
}

void TestDevicePort::settingsReachTheDevice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("framing");

    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << "9600,n,8,1" << int(B9600) << 0;
    QTest::newRow("19200,E,7,1.5") << "19200,E,7,1.5" << "19200,e,7,1.5" << int(B19200) << int(CSTOPB);
    QTest::newRow("115200,o,8,2") << "115200,o,8,2" << "115200,o,8,2" << int(B115200) << int(PARODD | CSTOPB);
    QTest::newRow("2400,M,5,1") << "2400,M,5,1" << "2400,m,5,1" << int(B2400) << int(PARODD | CMSPAR);
    QTest::newRow("300,s,6,2") << "300,s,6,2" << "300,s,6,2" << int(B300) << int(CMSPAR | CSTOPB);
}

void TestDevicePort::settingsReachTheDevice()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QFETCH(int, speed);
    QFETCH(int, framing);
    PtyPair pty;
    DevicePort port(pty.slavePath());

    // Set while closed, applied at opening.
    QVERIFY(port.setSettings(text).ok());
    QCOMPARE(port.settings(), readBack);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    termios t = deviceTermios(pty);
    QCOMPARE(int(cfgetospeed(&t)), speed);
    QCOMPARE(int(t.c_cflag & framingBits), framing);

    // Changed while open, applied at once.
    QVERIFY(port.setSettings(QStringLiteral("1200,N,8,1")).ok());
    QVERIFY(port.setSettings(text).ok());
    QCOMPARE(port.settings(), readBack);
    t = deviceTermios(pty);
    QCOMPARE(int(cfgetospeed(&t)), speed);
    QCOMPARE(int(t.c_cflag & framingBits), framing);
}

void TestDevicePort::invalidSettingsChangeNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("three fields") << "9600,N,8";
    QTest::newRow("five fields") << "9600,N,8,1,1";
    QTest::newRow("empty") << "";
    QTest::newRow("speed not a number") << "fast,N,8,1";
    QTest::newRow("negative speed") << "-9600,N,8,1";
    QTest::newRow("zero speed") << "0,N,8,1";
    QTest::newRow("blank in field") << "9600, N,8,1";
    QTest::newRow("unknown parity") << "9600,X,8,1";
    QTest::newRow("two parity letters") << "9600,NE,8,1";
    QTest::newRow("nine data bits") << "9600,N,9,1";
    QTest::newRow("four data bits") << "9600,N,4,1";
    QTest::newRow("three stop bits") << "9600,N,8,3";
    QTest::newRow("stop 1.0") << "9600,N,8,1.0";
}

void TestDevicePort::invalidSettingsChangeNothing()
{
    QFETCH(QString, text);
    PtyPair pty;
    DevicePort port(pty.slavePath());
    QVERIFY(port.setSettings(QStringLiteral("19200,O,7,2")).ok());
    QVERIFY(port.setPortOpen(true).ok());

    const Result r = port.setSettings(text);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(QStringLiteral("\"%1\"").arg(text)), qPrintable(r.error()));
    QCOMPARE(port.settings(), QStringLiteral("19200,o,7,2"));
    const termios t = deviceTermios(pty);
    QCOMPARE(int(cfgetospeed(&t)), int(B19200));
    QCOMPARE(int(t.c_cflag & framingBits), int(PARODD | CSTOPB));
}

void TestDevicePort::flowControlReachesTheDevice_data()
{
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("xonXoff");

    QTest::newRow("0 none") << 0 << false << false;
    QTest::newRow("1 XON/XOFF") << 1 << false << true;
    QTest::newRow("2 RTS/CTS") << 2 << true << false;
    QTest::newRow("3 both") << 3 << true << true;
}

void TestDevicePort::flowControlReachesTheDevice()
{
    QFETCH(int, handshaking);
    QFETCH(bool, rtsCts);
    QFETCH(bool, xonXoff);
    PtyPair pty;
    DevicePort port(pty.slavePath());
    QVERIFY(port.setHandshaking(3 - handshaking).ok());
    QVERIFY(port.setPortOpen(true).ok());

    QVERIFY(port.setHandshaking(handshaking).ok());
    QCOMPARE(port.handshaking(), handshaking);
    const termios t = deviceTermios(pty);
    QCOMPARE((t.c_cflag & CRTSCTS) != 0, rtsCts);
    QCOMPARE((t.c_iflag & IXON) != 0, xonXoff);
    QCOMPARE((t.c_iflag & IXOFF) != 0, xonXoff);
    QVERIFY(!port.setHandshaking(4).ok());
    QCOMPARE(port.handshaking(), handshaking);
}

void TestDevicePort::portInUseFailsNamingTheDevice()
{
    PtyPair pty;
    DevicePort first(pty.slavePath());
    DevicePort second(pty.slavePath());
    QVERIFY(first.setPortOpen(true).ok());

    const Result r = second.setPortOpen(true);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(pty.slavePath()), qPrintable(r.error()));
    QVERIFY2(r.error().contains(QLatin1String("in use")), qPrintable(r.error()));
    QVERIFY(!second.portOpen());

    // Free again once the first has closed it.
    QVERIFY(first.setPortOpen(false).ok());
    const Result again = second.setPortOpen(true);
    QVERIFY2(again.ok(), qPrintable(again.error()));
}

void TestDevicePort::modemLinesOnAPtyAreQuietlyUnavailable()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    PtyPair pty;
    DevicePort port(pty.slavePath());
    PortRecorder recorder(port);
    QVERIFY(port.setDtrEnable(true).ok());
    QVERIFY(port.setPortOpen(true).ok());

    for (bool on : {false, true, false}) {
        QVERIFY(port.setDtrEnable(on).ok());
        QVERIFY(port.setRtsEnable(!on).ok());
        QVERIFY(port.setBreak(on).ok());
    }
    QCOMPARE(port.dtrEnable(), false);
    QCOMPARE(port.rtsEnable(), true);
    QCOMPARE(port.breakState(), false);
    for (auto holding : {&SerialPort::cdHolding, &SerialPort::ctsHolding, &SerialPort::dsrHolding}) {
        QString reason;
        QVERIFY(!(port.*holding)(&reason).has_value());
        QVERIFY2(reason.contains(pty.slavePath()), qPrintable(reason));
    }

    // The port still works, and no notification came from any of it.
    QVERIFY(port.output("ok").ok());
    QCOMPARE(pty.read(2), QByteArray("ok"));
    QTest::qWait(150);
    QCOMPARE(recorder.codes, QList<int>());
    QVERIFY(port.portOpen());
}

// A far end that reads nothing fills the pty: the rest of the output waits
// in the port, which stays open, and leaves in order once the far end reads.
void TestDevicePort::fullDeviceHoldsOutputWithoutLoss()
{
    PtyPair pty;
    DevicePort port(pty.slavePath());
    PortRecorder recorder(port);
    QVERIFY(port.setPortOpen(true).ok());
    QByteArray data;
    for (int i = 0; i < 300000; ++i)
        data.append(char((i * 13 + i / 256) & 0xFF));

    QVERIFY(port.output(data).ok());
    QTest::qWait(300);
    QVERIFY(port.portOpen());
    QVERIFY(recorder.lostMessages.isEmpty());
    const int waiting = port.waitingOutput();
    QVERIFY2(waiting > 0 && waiting < data.size(), qPrintable(QString::number(waiting)));
    // The count a drain waits on includes what waits for room, though the
    // pty's own queue always reads 0.
    QVERIFY(port.outBufferCount().value_or(0) >= waiting);

    QCOMPARE(pty.read(int(data.size()), 10000), data);
    QTRY_COMPARE_WITH_TIMEOUT(port.outBufferCount(), std::optional<int>(0), 3000);
    QCOMPARE(port.waitingOutput(), 0);
    QVERIFY(port.portOpen());
    QVERIFY(recorder.lostMessages.isEmpty());
}

void TestDevicePort::xoffHoldsOutputUntilXon_data()
{
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("holds");
    QTest::newRow("0 none: XOFF is data") << 0 << false;
    QTest::newRow("1 XON/XOFF") << 1 << true;
    QTest::newRow("3 XON/XOFF with RTS") << 3 << true;
}

// An XOFF from the far end stops the output until its XON; another byte in
// between does not resume it.
void TestDevicePort::xoffHoldsOutputUntilXon()
{
    QFETCH(int, handshaking);
    QFETCH(bool, holds);
    PtyPair pty;
    DevicePort port(pty.slavePath());
    PortRecorder recorder(port);
    QVERIFY(port.setHandshaking(handshaking).ok());
    QVERIFY(port.setPortOpen(true).ok());

    QVERIFY(pty.write("\x13"));
    QTest::qWait(50);
    QVERIFY(port.output("hello").ok());
    if (!holds) {
        QCOMPARE(pty.read(5), QByteArray("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.data, QByteArray("\x13"), 2000);
        return;
    }
    QCOMPARE(pty.readAll(200), QByteArray());
    QCOMPARE(port.waitingOutput(), 5);
    QVERIFY(pty.write("A"));
    QCOMPARE(pty.readAll(200), QByteArray());
    QCOMPARE(recorder.data, QByteArray("A"));
    QVERIFY(pty.write("\x11"));
    QCOMPARE(pty.read(5), QByteArray("hello"));
    QTRY_COMPARE_WITH_TIMEOUT(port.waitingOutput(), 0, 2000);
    QVERIFY(port.portOpen());
    QVERIFY(recorder.lostMessages.isEmpty());
}

QTEST_GUILESS_MAIN(TestDevicePort)
#include "tst_deviceport.moc"

void TestDevicePort::oneWakeUpReadsWhatTheDeviceHolds_data()
{
    QTest::addColumn<QList<int>>("bursts");
    QTest::addColumn<int>("firstBlockAbove");
    // A pty hands over at most 4095 bytes a read: a first block above that
    // took several reads in one wake-up.
    QTest::newRow("one byte") << QList<int>{1} << 0;
    QTest::newRow("4095") << QList<int>{4095} << 0;
    QTest::newRow("4097, a read and a bit") << QList<int>{4097} << 4095;
    QTest::newRow("12000 unread") << QList<int>{12000} << 8190;
    QTest::newRow("bursts of all sizes") << QList<int>{3, 4096, 9000, 1, 70000, 517} << 0;
}

// The far end writes each burst while the program's event loop is not
// running; the port then reads on while the device has more, and the bytes
// come out whole and in order.
void TestDevicePort::oneWakeUpReadsWhatTheDeviceHolds()
{
    QFETCH(QList<int>, bursts);
    QFETCH(int, firstBlockAbove);
    PtyPair pty;
    QVERIFY(pty.isValid());
    DevicePort port(pty.slavePath());
    QVERIFY(port.setInputLen(32767).ok());
    PortRecorder recorder(port);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    QByteArray sent;
    quint32 seed = 1;
    for (int size : bursts) {
        QByteArray burst(size, Qt::Uninitialized);
        for (char &c : burst)
            c = char((seed = seed * 1103515245u + 12345u) >> 16);
        // What the pty takes unread goes in before the loop runs; the rest
        // as the port reads.
        const ssize_t n = ::write(pty.masterFd(), burst.constData(), size_t(burst.size()));
        QVERIFY(n > 0);
        QVERIFY(pty.write(burst.mid(n)));
        sent += burst;
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorder.data.size(), sent.size(), 5000);
    QCOMPARE(recorder.data, sent);
    QVERIFY2(recorder.blocks.first().size() > firstBlockAbove,
             qPrintable(QStringLiteral("first block %1 bytes").arg(recorder.blocks.first().size())));
}
