// What every serial port of the program promises, run against each kind:
// the loopback device, a real device on a pseudo-terminal, the program's
// mapped port on loop://, a remote port (RFC 2217) and a raw network port,
// each served by ser2net on a pty, and the fake the other suites use. A
// kind that behaves differently here would make the other suites' findings
// untrue.

#include "app/systemclock.h"
#include "fakeport.h"
#include "ptypair.h"
#include "scriptedwaitbox.h"
#include "serial/deviceport.h"
#include "serial/loopbackport.h"
#include "serial/mappedserialport.h"
#include "serial/rawtcpport.h"
#include "serial/rfc2217port.h"
#include "serialserver.h"
#include "transfer/outputdrain.h"
#include "temporarystore.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

// One port under test, with a way to make bytes arrive at it.
struct Subject
{
    std::unique_ptr<TemporaryStore> store;   // the mapped port's settings
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<SerialServer> server;
    std::unique_ptr<SerialPort> port;
    std::function<void(const QByteArray &)> feed;
};

// The remote ports wait for their servers on the real clock.
SystemClock &clock()
{
    static SystemClock c;
    return c;
}

// The same clock, by a name that <ctime>'s clock() does not hide outside
// this namespace.
SystemClock &realClock()
{
    return clock();
}

WaitBox &waitBox()
{
    static ScriptedWaitBox b;
    return b;
}

Subject make(const QString &kind)
{
    Subject s;
    if (kind.startsWith(QLatin1String("rfc2217")) || kind.startsWith(QLatin1String("socket"))) {
        const bool rfc2217 = kind.startsWith(QLatin1String("rfc2217"));
        s.server = std::make_unique<SerialServer>(rfc2217 ? SerialServer::Mode::Rfc2217 : SerialServer::Mode::Raw);
        if (!s.server->isValid()) {
            qWarning("%s", qPrintable(s.server->error()));
            return s;
        }
        const DeviceUrl url = *DeviceUrl::parse(s.server->url());
        if (rfc2217)
            s.port = std::make_unique<Rfc2217Port>(url, clock(), waitBox());
        else
            s.port = std::make_unique<RawTcpPort>(url, clock(), waitBox());
        s.feed = [server = s.server.get()](const QByteArray &b) { QVERIFY(server->write(b)); };
    } else if (kind == QLatin1String("loopback")) {
        s.port = std::make_unique<LoopbackPort>();
        // What goes out comes back.
        s.feed = [p = s.port.get()](const QByteArray &b) { QVERIFY(p->output(b)); };
    } else if (kind == QLatin1String("device on a pty")) {
        s.pty = std::make_unique<PtyPair>();
        s.port = std::make_unique<DevicePort>(s.pty->slavePath());
        s.feed = [pty = s.pty.get()](const QByteArray &b) { QVERIFY(pty->write(b)); };
    } else if (kind == QLatin1String("mapped on loop://")) {
        // No system devices and no stored map: Com16 is the loopback device.
        s.store = std::make_unique<TemporaryStore>();
        auto port = std::make_unique<MappedSerialPort>(clock(), waitBox(), *s.store,
                                                       [] { return QList<PortMap::SystemDevice>(); });
        if (!port->setCommPort(16))
            return s;
        s.port = std::move(port);
        s.feed = [p = s.port.get()](const QByteArray &b) { QVERIFY(p->output(b)); };
    } else {
        auto port = std::make_unique<FakePort>();
        s.feed = [p = port.get()](const QByteArray &b) { p->receive(b); };
        s.port = std::move(port);
    }
    return s;
}

const char *const kinds[] = {"loopback", "device on a pty", "mapped on loop://", "rfc2217:// on ser2net",
                             "socket:// on ser2net", "fake"};

void addKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : kinds)
        QTest::newRow(k) << QString::fromLatin1(k);
}

// Collects everything the port receives, as the window's handler would;
// *reads gets the size of each input().
QByteArray receive(SerialPort &port, int count, QList<qsizetype> *reads = nullptr, int timeoutMs = 3000)
{
    QByteArray got;
    const auto take = QObject::connect(&port, &SerialPort::commNotification, [&](int code) {
        if (code != SerialPort::EvReceive)
            return;
        const QByteArray read = port.input();
        got += read;
        if (reads)
            reads->append(read.size());
    });
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    QObject::disconnect(take);
    return got;
}

// Bytes 0..255 over and over, shifted each round, so a byte out of place shows.
QByteArray pattern(qsizetype size, int seed = 0)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i + i / 256 + seed) & 0xFF);
    return out;
}

// Reads what the far end has now, without waiting.
void readFarEnd(int fd, QByteArray *into)
{
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return;
        into->append(buf, n);
    }
}

} // namespace

class TestPortContract : public QObject
{
    Q_OBJECT
private slots:
    void openAndCloseTwice_data() { addKinds(); }
    void openAndCloseTwice();
    void numberChangesOnlyWhileClosed_data() { addKinds(); }
    void numberChangesOnlyWhileClosed();
    void settingsReadBack_data();
    void settingsReadBack();
    void valuesKeptWhileClosedApplyOnOpening_data() { addKinds(); }
    void valuesKeptWhileClosedApplyOnOpening();
    void refusedValuesChangeNothing_data() { addKinds(); }
    void refusedValuesChangeNothing();
    void closedPortSaysSo_data() { addKinds(); }
    void closedPortSaysSo();
    void outputCountFallsToZero_data() { addKinds(); }
    void outputCountFallsToZero();
    void receivedBytesComeThroughInput_data() { addKinds(); }
    void receivedBytesComeThroughInput();
    void heldOutputIsCountedAndLeavesInOrder_data() { addKinds(); }
    void heldOutputIsCountedAndLeavesInOrder();
};

void TestPortContract::openAndCloseTwice()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    QSignalSpy changes(&port, &SerialPort::openChanged);
    QSignalSpy properties(&port, &SerialPort::propertyChanged);

    QVERIFY(port.setPortOpen(false));   // closing a closed port
    QVERIFY(!port.portOpen());
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened, qPrintable(opened.error()));
    QVERIFY(port.setPortOpen(true));    // opening an open port
    QVERIFY(port.portOpen());
    QVERIFY(port.setPortOpen(false));
    QVERIFY(port.setPortOpen(false));
    QVERIFY(!port.portOpen());
    // And it opens again after that.
    QVERIFY(port.setPortOpen(true));
    QVERIFY(port.setPortOpen(false));

    // Each change of state is told at once, and only a change.
    QList<bool> told;
    for (const QList<QVariant> &c : changes)
        told << c.first().toBool();
    QCOMPARE(told, (QList<bool>{true, false, true, false}));
    // So is a property that takes a new value; a refused one is not.
    QVERIFY(!port.setSettings(QStringLiteral("9600,X,8,1")));
    QVERIFY(port.setSettings(QStringLiteral("19200,e,7,1")));
    QCOMPARE(properties.size(), 1);
    QCOMPARE(properties.first().first().value<SerialPort::Property>(), SerialPort::Property::Settings);
}

void TestPortContract::numberChangesOnlyWhileClosed()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    const int number = port.commPort();
    const int other = number == 16 ? 15 : number + 1;

    QVERIFY(port.setPortOpen(true));
    const Result moved = port.setCommPort(other);
    QVERIFY(!moved);
    QCOMPARE(moved.error(), QStringLiteral("The port number cannot change while the port is open. Close the port first."));
    QCOMPARE(port.commPort(), number);
    QVERIFY(port.setCommPort(number));   // the same number is no change
    QVERIFY(port.portOpen());

    QVERIFY(port.setPortOpen(false));
    QVERIFY(port.setCommPort(other));
    QCOMPARE(port.commPort(), other);
}

void TestPortContract::settingsReadBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("readBack");
    const struct {
        const char *given;
        const char *readBack;
    } texts[] = {
        {"9600,N,8,1", "9600,n,8,1"},
        {"19200,e,7,1.5", "19200,e,7,1.5"},
        {"115200,O,8,2", "115200,o,8,2"},
        {"300,M,7,1", "300,m,7,1"},
        {"57600,S,5,2", "57600,s,5,2"},
    };
    for (const char *k : kinds) {
        for (bool open : {false, true}) {
            for (const auto &t : texts) {
                QTest::addRow("%s, %s, %s", k, open ? "open" : "closed", t.given)
                    << QString::fromLatin1(k) << open << QString::fromLatin1(t.given) << QString::fromLatin1(t.readBack);
            }
        }
    }
}

void TestPortContract::settingsReadBack()
{
    QFETCH(QString, kind);
    QFETCH(bool, open);
    QFETCH(QString, given);
    QFETCH(QString, readBack);
    // Linux has no one and a half stop bits, and ser2net does not confirm
    // them; that refusal is the remote port suite's.
    if (open && kind.startsWith(QLatin1String("rfc2217")) && given.endsWith(QLatin1String(",1.5")))
        QSKIP("ser2net on Linux refuses 1.5 stop bits");
    Subject s = make(kind);
    QVERIFY(s.port);
    if (open)
        QVERIFY(s.port->setPortOpen(true));
    const Result r = s.port->setSettings(given);
    QVERIFY2(r, qPrintable(r.error()));
    QCOMPARE(s.port->settings(), readBack);
    QCOMPARE(s.port->properties().line().text(), readBack);
}

void TestPortContract::valuesKeptWhileClosedApplyOnOpening()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    QVERIFY(port.setSettings(QStringLiteral("19200,E,7,2")));
    QVERIFY(port.setHandshaking(2));
    QVERIFY(port.setDtrEnable(true));
    QVERIFY(port.setRtsEnable(true));
    QVERIFY(port.setInputLen(7));
    QVERIFY(port.setInBufferSize(2048));
    QVERIFY(port.setOutBufferSize(256));
    QVERIFY(port.setParityReplace(QString()));

    QVERIFY(port.setPortOpen(true));
    QCOMPARE(port.settings(), QStringLiteral("19200,e,7,2"));
    QCOMPARE(port.handshaking(), 2);
    QVERIFY(port.dtrEnable());
    QVERIFY(port.rtsEnable());
    QCOMPARE(port.inputLen(), 7);
    QCOMPARE(port.inBufferSize(), 2048);
    QCOMPARE(port.outBufferSize(), 256);
    QCOMPARE(port.parityReplace(), QString());
    QVERIFY(port.setPortOpen(false));
    QCOMPARE(port.settings(), QStringLiteral("19200,e,7,2"));
}

// The checks of the values are the same for every port, open or closed.
void TestPortContract::refusedValuesChangeNothing()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    for (bool open : {false, true}) {
        QVERIFY(port.setPortOpen(open));
        QVERIFY(!port.setSettings(QStringLiteral("9600,n,8")));
        QVERIFY(!port.setSettings(QStringLiteral("9600,x,8,1")));
        QVERIFY(!port.setSettings(QStringLiteral("9600,n,9,1")));
        QCOMPARE(port.settings(), QStringLiteral("9600,n,8,1"));
        QVERIFY(!port.setHandshaking(4));
        QVERIFY(!port.setHandshaking(-1));
        QCOMPARE(port.handshaking(), 0);
        QVERIFY(!port.setCommPort(0));
        QVERIFY(!port.setCommPort(17));
        QVERIFY(!port.setParityReplace(QStringLiteral("ab")));
        QCOMPARE(port.parityReplace(), QStringLiteral("?"));
        QVERIFY(!port.setInputLen(-1));
        QVERIFY(!port.setRThreshold(32768));
        QVERIFY(!port.setSThreshold(-5));
        QVERIFY(!port.setOutBufferSize(0));
        QVERIFY(!port.setInBufferSize(0));
        QCOMPARE(port.inputLen(), 0);
        QCOMPARE(port.rThreshold(), 1);
        QCOMPARE(port.sThreshold(), 0);
        QCOMPARE(port.outBufferSize(), 512);
        QCOMPARE(port.inBufferSize(), 1024);
    }
    QVERIFY(port.setPortOpen(false));
}

void TestPortContract::closedPortSaysSo()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;

    const Result written = port.output("x");
    QVERIFY(!written);
    QCOMPARE(written.error(), QStringLiteral("Data cannot be written: the port is not open."));
    QString why;
    QVERIFY(!port.outBufferCount(&why));
    QCOMPARE(why, QStringLiteral("The port is not open."));
    for (auto holding : {&SerialPort::cdHolding, &SerialPort::ctsHolding, &SerialPort::dsrHolding, &SerialPort::riHolding}) {
        why.clear();
        QVERIFY(!(port.*holding)(&why));
        QCOMPARE(why, QStringLiteral("The port is not open."));
    }
    QCOMPARE(port.input(), QByteArray());
    // A port closed by the user, or never opened, holds nothing waiting and
    // was not lost.
    QCOMPARE(port.waitingOutput(), 0);
    QVERIFY(!port.lostDevice());
    QVERIFY(port.setPortOpen(true));
    QVERIFY(port.output(QByteArray(300, 'w')));
    QVERIFY(port.waitingOutput() >= 0 && port.waitingOutput() <= port.outBufferCount().value_or(0));
    QVERIFY(port.setPortOpen(false));
    QCOMPARE(port.waitingOutput(), 0);
    QVERIFY(!port.lostDevice());
}

void TestPortContract::outputCountFallsToZero()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    QVERIFY(port.setSettings(QStringLiteral("115200,n,8,1")));
    QVERIFY(port.setPortOpen(true));
    QCOMPARE(port.outBufferCount(), std::optional<int>(0));
    QVERIFY(port.output(QByteArray(200, 'a')));
    const std::optional<int> queued = port.outBufferCount();
    QVERIFY(queued);
    QVERIFY(*queued >= 0 && *queued <= 200);
    QTRY_COMPARE_WITH_TIMEOUT(port.outBufferCount(), std::optional<int>(0), 3000);
    if (s.pty)
        QCOMPARE(s.pty->read(200), QByteArray(200, 'a'));
    if (s.server)
        QCOMPARE(s.server->read(200), QByteArray(200, 'a'));
    QVERIFY(port.setPortOpen(false));
}

void TestPortContract::receivedBytesComeThroughInput()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    QVERIFY(port.setSettings(QStringLiteral("115200,n,8,1")));
    QVERIFY(port.setPortOpen(true));
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));

    s.feed(all);
    QCOMPARE(receive(port, all.size()), all);

    // With InputLen 0 one read takes every byte waiting, however the device
    // brought them in: the notification waits until all of them are in.
    QList<qsizetype> reads;
    const QByteArray many = all.repeated(3);
    QVERIFY(port.setInBufferSize(4096));
    QVERIFY(port.setRThreshold(int(many.size())));
    s.feed(many);
    QCOMPARE(receive(port, many.size(), &reads), many);
    QCOMPARE(reads, QList<qsizetype>{many.size()});
    QVERIFY(port.setRThreshold(1));

    // InputLen bounds what one read takes; the rest comes with the next
    // notifications.
    QVERIFY(port.setInputLen(3));
    reads.clear();
    s.feed("12345678");
    QCOMPARE(receive(port, 8, &reads), QByteArray("12345678"));
    QVERIFY(reads.size() >= 3);
    for (qsizetype n : reads)
        QVERIFY2(n >= 0 && n <= 3, qPrintable(QString::number(n)));
    QVERIFY(port.setPortOpen(false));
}

// Output the device cannot take yet waits in the port, whatever holds it: a
// far end that stops reading (a pty, a server's serial line with the
// network's buffers full), CTS low on loop:// with RTS/CTS flow control, the
// fake told to hold. waitingOutput() and outBufferCount() count it; a wait
// for room, which a command makes before its next pause, ends only once it
// has all gone to the device; and it arrives whole and in order.
void TestPortContract::heldOutputIsCountedAndLeavesInOrder()
{
    QFETCH(QString, kind);
    Subject s = make(kind);
    QVERIFY(s.port);
    SerialPort &port = *s.port;
    QByteArray written;
    QByteArray arrived;
    std::function<void()> makeRoom;
    const auto write = [&](const QByteArray &bytes) {
        written += bytes;
        return port.output(bytes);
    };

    if (kind == QLatin1String("loopback") || kind == QLatin1String("mapped on loop://")) {
        // Nobody takes the received bytes: the input buffer fills, RTS and
        // so CTS go low, the line stops.
        QVERIFY(port.setSettings(QStringLiteral("1000000,N,8,1")));
        QVERIFY(port.setHandshaking(SerialPort::RtsCts));
        QVERIFY(port.setPortOpen(true));
        QVERIFY(write(pattern(6000)));
        QTRY_COMPARE(port.ctsHolding(), std::optional<bool>(false));
        makeRoom = [&] { arrived += port.input(); };
    } else if (kind == QLatin1String("device on a pty")) {
        QVERIFY(port.setPortOpen(true));
        QVERIFY(write(pattern(300000)));
        makeRoom = [&] { readFarEnd(s.pty->masterFd(), &arrived); };
    } else if (s.server) {
        // The far end reads nothing: the pty ser2net serves fills, then
        // ser2net's buffers, then the connection's.
        QVERIFY(port.setPortOpen(true));
        for (int i = 0; i < 256 && port.waitingOutput() == 0; ++i) {
            QVERIFY(write(pattern(256 * 1024, i)));
            QCoreApplication::processEvents();
        }
        makeRoom = [&] { readFarEnd(s.server->farFd(), &arrived); };
    } else {
        auto &fake = static_cast<FakePort &>(port);
        fake.holdRoom = true;
        QVERIFY(port.setPortOpen(true));
        QVERIFY(write(pattern(1000)));
        makeRoom = [&] {
            fake.makeRoom();
            arrived = fake.written();
        };
    }

    const int held = port.waitingOutput();
    QVERIFY2(held > 0 && held <= written.size(), qPrintable(QString::number(held)));
    QVERIFY(port.outBufferCount().value_or(-1) >= held);
    // Held, not lost: it stays while nothing makes room.
    QCoreApplication::processEvents();
    QVERIFY(port.waitingOutput() > 0);

    QTimer farEnd;
    QObject::connect(&farEnd, &QTimer::timeout, makeRoom);
    farEnd.start(1);
    const Result room = waitForRoom(port, realClock());
    QVERIFY2(room, qPrintable(room.error()));
    QCOMPARE(port.waitingOutput(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(arrived.size() >= written.size(), 30000);
    QVERIFY(arrived == written);
    QTRY_COMPARE(port.outBufferCount(), std::optional<int>(0));
    QVERIFY(port.portOpen());
    QVERIFY(port.setPortOpen(false));
}

QTEST_MAIN(TestPortContract)
#include "tst_portcontract.moc"
