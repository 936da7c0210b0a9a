// Ports on the network: rfc2217:// and socket:// against a real ser2net
// serving a pty (started here, on a free port, and stopped by process id),
// and against a scripted server for what ser2net on a pty cannot show.

#include "app/systemclock.h"
#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/paneinterfaces.h"
#include "scriptedprompts.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"
#include "cputime.h"
#include "fakeclock.h"
#include "farend.h"
#include "temporarystore.h"
#include "portrecorder.h"
#include "scriptedserver.h"
#include "scriptedwaitbox.h"
#include "serial/boundedwait.h"
#include "serial/portfactory.h"
#include "serial/rawtcpport.h"
#include "serial/rfc2217port.h"
#include "serialserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every byte value, then runs of 0xFF up to 300 long between ordinary
// bytes, and IAC-like sequences a telnet layer must not take for commands.
QByteArray allValuesAndRuns()
{
    QByteArray out;
    for (int i = 0; i < 256; ++i)
        out.append(char(i));
    for (int run : {1, 2, 3, 4, 7, 300})
        out += 'x' + QByteArray(run, '\xff');
    out += QByteArray::fromHex("fffb2cfffa2c0108fff0fff00d000d0aff");
    return out;
}

std::unique_ptr<SerialPort> mapCom5(const QString &url, Clock &clock, WaitBox &box, SettingsStore &store)
{
    store.setText(QStringLiteral("Ports/Com5"), url);
    if (!store.write())
        return nullptr;
    auto port = createSerialComm(clock, box, store);
    if (!port->setCommPort(5))
        return nullptr;
    return port;
}

DeviceUrl urlOf(const QString &text)
{
    return *DeviceUrl::parse(text);
}

} // namespace

class TestRemotePorts : public QObject
{
    Q_OBJECT
private slots:
    void init();

    // Against ser2net.
    void allByteValuesBothWays_data();
    void allByteValuesBothWays();
    void settingsReachThePty();
    void lineRequestsReachTheServer();
    void modemLinesThroughSer2net();
    void serverStoppedMidStream_data();
    void serverStoppedMidStream();
    void refusedHostFailsAtOnce();
    void commandPausesAndSendFile();

    // Against a scripted server.
    void notificationsRaiseLineEvents_data();
    void notificationsRaiseLineEvents();
    void serverPauseHoldsOutput();
    void serverPauseKeepsMessagesInTheirPlace();
    void refusedAndChangedValues_data();
    void refusedAndChangedValues();
    void confirmedLinesWaitForTheirAnswer();
    void serverWithoutPortControl();
    void ipv6Address();
    void serverThatClosesAtOnce();
    void silentHostGivesUpWithinTheBound_data();
    void silentHostGivesUpWithinTheBound();

private:
    SystemClock m_clock;
    ScriptedWaitBox m_box;
    std::unique_ptr<TemporaryStore> m_store;
};

void TestRemotePorts::init()
{
    m_store = std::make_unique<TemporaryStore>();
    m_box = ScriptedWaitBox();
}

void TestRemotePorts::allByteValuesBothWays_data()
{
    QTest::addColumn<SerialServer::Mode>("mode");
    QTest::newRow("rfc2217://") << SerialServer::Mode::Rfc2217;
    QTest::newRow("socket://") << SerialServer::Mode::Raw;
}

void TestRemotePorts::allByteValuesBothWays()
{
    QFETCH(SerialServer::Mode, mode);
    SerialServer server(mode);
    QVERIFY2(server.isValid(), qPrintable(server.error()));
    const auto port = mapCom5(server.url(), m_clock, m_box, *m_store);
    QVERIFY(port);
    PortRecorder recorder(*port);
    QStringList remarks;
    connect(port.get(), &SerialPort::portRemark, this, [&](const QString &text) { remarks.append(text); });

    const Result opened = port->setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QCOMPARE(port->deviceName(), QStringLiteral("Com5 (%1)").arg(server.url()));
    QVERIFY(m_box.shown.isEmpty());   // a quick answer shows no box

    const QByteArray bytes = allValuesAndRuns();
    QVERIFY(port->output(bytes).ok());
    const QByteArray arrived = server.read(int(bytes.size()), 5000);
    QCOMPARE(arrived.toHex(), bytes.toHex());
    QTRY_COMPARE(port->outBufferCount(), std::optional<int>(0));

    QVERIFY(server.write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.data.size(), bytes.size(), 5000);
    QCOMPARE(recorder.data.toHex(), bytes.toHex());

    if (mode == SerialServer::Mode::Raw) {
        // Data only: settings and lines are kept as values, the lines cannot
        // be read, and the status bar is told so once.
        QTRY_COMPARE(remarks.size(), 1);
        QCOMPARE(remarks.first(), QStringLiteral("%1 carries data only: settings and modem lines are not available.").arg(server.url()));
        QVERIFY(port->setSettings(QStringLiteral("19200,E,7,1")).ok());
        QCOMPARE(port->settings(), QStringLiteral("19200,e,7,1"));
        QVERIFY(port->setDtrEnable(true).ok());
        QString why;
        QVERIFY(!port->ctsHolding(&why).has_value());
        QVERIFY2(why.startsWith(QLatin1String("Not available")), qPrintable(why));
        QTest::qWait(50);
        QCOMPARE(remarks.size(), 1);
    } else {
        QVERIFY(remarks.isEmpty());
    }
    QVERIFY(port->setPortOpen(false).ok());
    QCOMPARE(recorder.lostMessages, QStringList());
}

// ser2net puts the settings it confirms on the pty it serves; one it
// cannot set goes unconfirmed and is refused here.
void TestRemotePorts::settingsReachThePty()
{
    SerialServer server(SerialServer::Mode::Rfc2217);
    QVERIFY2(server.isValid(), qPrintable(server.error()));
    Rfc2217Port port(urlOf(server.url()), m_clock, m_box);
    QVERIFY(port.setSettings(QStringLiteral("19200,E,7,2")).ok());
    QVERIFY(port.setHandshaking(SerialPort::RtsCts).ok());
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    // A pty keeps the speed, the stop bits and the flow control; it always
    // says eight data bits without parity, so those two are checked in
    // ser2net's confirmations.
    termios t{};
    QVERIFY(server.deviceTermios(&t));
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(CSTOPB | CRTSCTS));
    QVERIFY(!(t.c_iflag & IXON));
    QCOMPARE(port.confirmed(Rfc2217Port::Baud).value, 19200u);
    QCOMPARE(port.confirmed(Rfc2217Port::DataSize).value, 7u);
    QCOMPARE(port.confirmed(Rfc2217Port::Parity).value, 3u);     // even
    QCOMPARE(port.confirmed(Rfc2217Port::StopSize).value, 2u);   // two
    QCOMPARE(port.confirmed(Rfc2217Port::Flow).value, 3u);       // RTS/CTS
    QCOMPARE(port.settings(), QStringLiteral("19200,e,7,2"));

    QVERIFY(port.setSettings(QStringLiteral("57600,O,8,1")).ok());
    QVERIFY(port.setHandshaking(SerialPort::XonXoff).ok());
    QCOMPARE(port.settings(), QStringLiteral("57600,o,8,1"));
    QVERIFY(server.deviceTermios(&t));
    QCOMPARE(cfgetospeed(&t), speed_t(B57600));
    QCOMPARE(t.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(0));
    QVERIFY(t.c_iflag & IXON);
    QCOMPARE(port.confirmed(Rfc2217Port::DataSize).value, 8u);
    QCOMPARE(port.confirmed(Rfc2217Port::Parity).value, 2u);     // odd
    QCOMPARE(port.confirmed(Rfc2217Port::Flow).value, 2u);       // XON/XOFF

    // A speed no termios constant names goes through as well.
    QVERIFY(port.setSettings(QStringLiteral("256000,O,8,1")).ok());
    QCOMPARE(port.confirmed(Rfc2217Port::Baud).value, 256000u);

    // Linux has no one and a half stop bits: ser2net leaves it unconfirmed.
    QElapsedTimer waited;
    waited.start();
    const Result refused = port.setSettings(QStringLiteral("256000,O,8,1.5"));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), QStringLiteral("The server at 127.0.0.1:%1 did not accept the settings 256000,o,8,1.5: "
                                             "stop bits 1.5 was not confirmed. The port keeps 256000,o,8,1.")
                                  .arg(server.port()));
    // It waited for the bound (counted in whole milliseconds), not less; a
    // hang would show in the upper bound.
    QVERIFY2(waited.elapsed() >= Rfc2217Port::confirmWaitMs - 5 && waited.elapsed() < 5 * Rfc2217Port::confirmWaitMs,
             qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(port.settings(), QStringLiteral("256000,o,8,1"));
    QCOMPARE(m_box.shown, QStringList{QStringLiteral("Waiting for 127.0.0.1:%1 to confirm the settings 256000,o,8,1.5...").arg(server.port())});
    QVERIFY(!m_box.visible);

    const Result both = port.setHandshaking(SerialPort::RtsXonXoff);
    QVERIFY(!both.ok());
    QVERIFY2(both.error().contains(QLatin1String("one kind of flow control")), qPrintable(both.error()));
    QCOMPARE(port.handshaking(), int(SerialPort::XonXoff));
    QVERIFY(port.setPortOpen(false).ok());
}

// ser2net confirms a break; it cannot set DTR or RTS on a pty and so never
// confirms them, and the port keeps those as values without waiting.
void TestRemotePorts::lineRequestsReachTheServer()
{
    SerialServer server(SerialServer::Mode::Rfc2217);
    QVERIFY2(server.isValid(), qPrintable(server.error()));
    Rfc2217Port port(urlOf(server.url()), m_clock, m_box);
    QVERIFY(port.setBreak(true).ok());
    QVERIFY(port.setDtrEnable(true).ok());
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QTRY_VERIFY(port.confirmed(Rfc2217Port::Break).known);
    QCOMPARE(port.confirmed(Rfc2217Port::Break).value, 5u);   // break on

    QVERIFY(port.setBreak(false).ok());
    QVERIFY(!port.breakState());
    QElapsedTimer t;
    t.start();
    QVERIFY(port.setDtrEnable(false).ok());
    QVERIFY(port.setRtsEnable(true).ok());
    QVERIFY(t.elapsed() < Rfc2217Port::confirmWaitMs / 2);
    QVERIFY(!port.dtrEnable());
    QVERIFY(port.rtsEnable());
    QVERIFY(!port.confirmed(Rfc2217Port::Dtr).known);
    QVERIFY(!port.confirmed(Rfc2217Port::Rts).known);
    QVERIFY(m_box.shown.isEmpty());
}

// With a null modem behind it, ser2net sets DTR and RTS, confirms them, and
// notifies the changes they cause (DSR and CD follow DTR, CTS follows RTS),
// which raise the same line events as a local device.
void TestRemotePorts::modemLinesThroughSer2net()
{
    SerialServer server(SerialServer::Mode::Rfc2217, SerialServer::Lines::NullModem);
    QVERIFY2(server.isValid(), qPrintable(server.error()));
    Rfc2217Port port(urlOf(server.url()), m_clock, m_box);
    PortRecorder recorder(port);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // The lines sent at opening come back confirmed.
    QTRY_VERIFY(port.confirmed(Rfc2217Port::Dtr).known && port.confirmed(Rfc2217Port::Rts).known);
    QCOMPARE(port.confirmed(Rfc2217Port::Dtr).value, 9u);   // off
    QTRY_COMPARE(port.dsrHolding(), std::optional<bool>(false));

    // From now on each change waits for its confirmation.
    QVERIFY(port.setDtrEnable(true).ok());
    QCOMPARE(port.confirmed(Rfc2217Port::Dtr).value, 8u);
    QVERIFY(port.setRtsEnable(true).ok());
    QCOMPARE(port.confirmed(Rfc2217Port::Rts).value, 11u);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lineCodes().size(), 3, 3000);
    QList<int> codes = recorder.lineCodes();
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int>{SerialPort::EvCTS, SerialPort::EvDSR, SerialPort::EvCD}));
    QCOMPARE(port.ctsHolding(), std::optional<bool>(true));
    QCOMPARE(port.dsrHolding(), std::optional<bool>(true));
    QCOMPARE(port.cdHolding(), std::optional<bool>(true));
    QVERIFY(port.setPortOpen(false).ok());
}

void TestRemotePorts::serverStoppedMidStream_data()
{
    allByteValuesBothWays_data();
}

void TestRemotePorts::serverStoppedMidStream()
{
    QFETCH(SerialServer::Mode, mode);
    SerialServer server(mode);
    QVERIFY2(server.isValid(), qPrintable(server.error()));
    const auto port = mapCom5(server.url(), m_clock, m_box, *m_store);
    PortRecorder recorder(*port);
    const Result opened = port->setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    QByteArray sent;
    for (int i = 0; i < 102000; ++i)
        sent.append(char(i * 7 % 253));
    QVERIFY(server.write(sent.left(100000)));
    // The server goes while the rest is on its way (small enough to fit the
    // pty's buffer, so the write does not wait for a reader).
    QTimer::singleShot(0, [&] { server.stopServer(); });
    QVERIFY(server.write(sent.mid(100000)));

    QTRY_COMPARE_WITH_TIMEOUT(recorder.lostMessages.size(), qsizetype(1), 5000);
    QCOMPARE(recorder.lostMessages.first(), QStringLiteral("The connection to %1 was lost: the server closed the connection. "
                                                          "The port was closed.").arg(server.url()));
    QVERIFY(!port->portOpen());
    QVERIFY(recorder.data.size() > 0);
    QCOMPARE(recorder.data, sent.left(recorder.data.size()));
    QCOMPARE(recorder.dataAtLoss, recorder.data.size());

    const qint64 cpuBefore = cpuMs();
    QTest::qWait(300);
    const qint64 cpuUsed = cpuMs() - cpuBefore;
    QCOMPARE(recorder.lostMessages.size(), qsizetype(1));
    QCOMPARE(recorder.codes.size(), recorder.codesAtLoss);
    QVERIFY2(cpuUsed < 60, qPrintable(QStringLiteral("%1 ms of processor time in 300 ms").arg(cpuUsed)));
    QVERIFY(!port->output("x").ok());
}

void TestRemotePorts::refusedHostFailsAtOnce()
{
    const quint16 nobody = SerialServer::freePort();
    const auto port = mapCom5(QStringLiteral("rfc2217://127.0.0.1:%1").arg(nobody), m_clock, m_box, *m_store);
    QElapsedTimer t;
    t.start();
    const Result r = port->setPortOpen(true);
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), QStringLiteral("Could not connect to rfc2217://127.0.0.1:%1: Connection refused.").arg(nobody));
    // Long before the bound a silent host would take.
    QVERIFY2(t.elapsed() < NetworkPort::connectWaitMs / 2, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!port->portOpen());
}

// A command with a pause and a raw 0xFF, and a file, through ser2net.
void TestRemotePorts::commandPausesAndSendFile()
{
    SerialServer server(SerialServer::Mode::Rfc2217);
    QVERIFY2(server.isValid(), qPrintable(server.error()));
    const auto port = mapCom5(server.url(), m_clock, m_box, *m_store);
    const Result opened = port->setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    CommandTable table;
    CommandSlot &slot = table.working(1);
    slot.pressHexId = "$";
    slot.pressDelayId = "~";
    slot.pressText = "A~5B$FF~0C";
    ScriptedPrompts prompts;
    struct : SentRenderer {
        void renderSent(const QByteArray &text) override { shown += text; }
        QByteArray shown;
    } renderer;
    LineTraffic traffic(*port);
    CommandSender sender(table, traffic, m_clock, prompts, renderer);
    {
        FarEnd far(server.farFd());
        sender.sendPressCommand();
        QCOMPARE(renderer.shown, QByteArray("AB\xff" "C"));
        QTRY_COMPARE_WITH_TIMEOUT(far.bytes(), QByteArray("AB\xff" "C"), 3000);
        QVERIFY(prompts.asked.isEmpty());
        // The pause holds on the wire; the bound leaves room for a loaded
        // machine and still catches a pause in the wrong unit (its figures
        // are in the benchmark).
        const qint64 pause = far.at('B') - far.at('A');
        QVERIFY2(pause >= 400 && pause < 1500, qPrintable(QString::number(pause)));
    }

    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 40000; ++i)
        content.append(char((i * 31 + i / 251) & 0xFF));
    const QString path = dir.filePath(QStringLiteral("file.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    prompts.files << path;
    FileSender files(traffic, m_clock, prompts);
    files.sendFile();
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(port->outBufferCount(), std::optional<int>(0));
    const QByteArray arrived = server.read(int(content.size()), 5000);
    QCOMPARE(arrived.size(), content.size());
    QCOMPARE(arrived, content);
}

void TestRemotePorts::notificationsRaiseLineEvents_data()
{
    QTest::addColumn<QByteArray>("notification");
    QTest::addColumn<QList<int>>("codes");

    // Modem state: CD 0x80, RI 0x40, DSR 0x20, CTS 0x10; deltas CD 0x08,
    // ring trailing edge 0x04, DSR 0x02, CTS 0x01.
    QTest::newRow("CTS rises") << QByteArray::fromHex("fffa2c6b11fff0") << QList<int>{3};
    QTest::newRow("DSR falls") << QByteArray::fromHex("fffa2c6b02fff0") << QList<int>{4};
    QTest::newRow("CD rises") << QByteArray::fromHex("fffa2c6b88fff0") << QList<int>{5};
    QTest::newRow("ring ends") << QByteArray::fromHex("fffa2c6b04fff0") << QList<int>{6};
    QTest::newRow("three lines at once") << QByteArray::fromHex("fffa2c6bbbfff0") << QList<int>{3, 5, 4};
    QTest::newRow("CTS without its delta bit") << QByteArray::fromHex("fffa2c6b10fff0") << QList<int>{3};
    QTest::newRow("state unchanged") << QByteArray::fromHex("fffa2c6b00fff0") << QList<int>{};
    // Line state: break 0x10, framing 0x08, parity 0x04, overrun 0x02.
    QTest::newRow("overrun") << QByteArray::fromHex("fffa2c6a02fff0") << QList<int>{1006};
    QTest::newRow("parity") << QByteArray::fromHex("fffa2c6a04fff0") << QList<int>{1009};
    QTest::newRow("framing") << QByteArray::fromHex("fffa2c6a08fff0") << QList<int>{1004};
    QTest::newRow("break") << QByteArray::fromHex("fffa2c6a10fff0") << QList<int>{1001};
    QTest::newRow("data ready is no event") << QByteArray::fromHex("fffa2c6a61fff0") << QList<int>{};
}

void TestRemotePorts::notificationsRaiseLineEvents()
{
    QFETCH(QByteArray, notification);
    QFETCH(QList<int>, codes);

    ScriptedServer server;
    FakeClock clock;
    Rfc2217Port port(urlOf(server.url()), clock, m_box);
    PortRecorder recorder(port);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // The port asks for the line events it shows and every modem line change.
    QCOMPARE(server.commandsWith(10), QList<QByteArray>{QByteArray::fromHex("0a1e")});
    QCOMPARE(server.commandsWith(11), QList<QByteArray>{QByteArray::fromHex("0bff")});

    // The state at the start raises nothing; then the notification, amid data.
    server.send(QByteArray::fromHex("fffa2c6b00fff0"));
    server.send("ab" + notification + "cd");
    QTRY_COMPARE(recorder.data, QByteArray("abcd"));
    QTest::qWait(20);
    QCOMPARE(recorder.lineCodes(), codes);
    QCOMPARE(port.ctsHolding(), std::optional<bool>((quint8(notification.at(4)) & 0x10) && notification.at(3) == 0x6b));
}

// The server's flow-control suspend holds output here, counted as not yet
// sent, until it resumes.
void TestRemotePorts::serverPauseHoldsOutput()
{
    ScriptedServer server;
    FakeClock clock;
    Rfc2217Port port(urlOf(server.url()), clock, m_box);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // Suspend, then a modem state: once that is known, the pause is on.
    server.send(QByteArray::fromHex("fffa2c6cfff0fffa2c6b10fff0"));
    QTRY_VERIFY(port.ctsHolding().has_value());
    QVERIFY(port.output("held").ok());
    QCOMPARE(port.outBufferCount(), std::optional<int>(4));
    QVERIFY(port.output("\xff").ok());
    // Counted as the bytes given to output(), as on every port; the 0xFF
    // goes doubled on the wire, which the server reads back as one.
    QCOMPARE(port.outBufferCount(), std::optional<int>(5));
    QCOMPARE(port.waitingOutput(), 5);
    QTest::qWait(50);
    QCOMPARE(server.data, QByteArray());

    server.send(QByteArray::fromHex("fffa2c6dfff0"));   // resume
    QTRY_COMPARE(server.data, QByteArray("held\xff"));
    QTRY_COMPARE(port.outBufferCount(), std::optional<int>(0));
    QCOMPARE(port.waitingOutput(), 0);
}

// A message of the protocol given while the server has paused the output
// waits with the data, and goes between the bytes given before it and those
// given after it.
void TestRemotePorts::serverPauseKeepsMessagesInTheirPlace()
{
    ScriptedServer server;
    FakeClock clock;
    Rfc2217Port port(urlOf(server.url()), clock, m_box);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    server.send(QByteArray::fromHex("fffa2c6cfff0fffa2c6b10fff0"));   // suspend, modem state
    QTRY_VERIFY(port.ctsHolding().has_value());
    // From here the test reads the stream itself, noting how much data came
    // before each command.
    QObject::disconnect(server.client, &QTcpSocket::readyRead, nullptr, nullptr);
    TelnetDecoder decoder;
    decoder.setPeerBinary(true);
    QByteArray data;
    QStringList stream;
    QObject::connect(server.client, &QTcpSocket::readyRead, [&] {
        decoder.feed(server.client->readAll(), &data, [&](const TelnetDecoder::Command &c) {
            if (c.verb == Telnet::SB && c.option == Telnet::COM_PORT_OPTION)
                stream << QString::fromLatin1(data) + QLatin1Char('|') + QString::fromLatin1(c.payload.toHex());
        });
    });

    QVERIFY(port.output("ab").ok());
    QVERIFY(port.setBreak(true).ok());   // SET-CONTROL break on, never confirmed: no wait
    QVERIFY(port.output("cd").ok());
    QCOMPARE(port.waitingOutput(), 4);
    QTest::qWait(50);
    QCOMPARE(data, QByteArray());
    QCOMPARE(stream, QStringList());

    server.send(QByteArray::fromHex("fffa2c6dfff0"));   // resume
    QTRY_COMPARE(data, QByteArray("abcd"));
    QCOMPARE(stream, QStringList{QStringLiteral("ab|0505")});
    QCOMPARE(port.waitingOutput(), 0);
}

void TestRemotePorts::refusedAndChangedValues_data()
{
    QTest::addColumn<int>("code");        // the command the server treats its own way
    QTest::addColumn<QByteArray>("reply"); // its answer, empty for none
    QTest::addColumn<QString>("change");  // the setter called
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("sentBack"); // the command that puts the old value back

    QTest::newRow("speed changed") << 1 << QByteArray::fromHex("fffa2c6500004b00fff0") << "settings 38400,N,8,1"
                                   << "The server at %1 did not accept the settings 38400,n,8,1: speed 38400 was answered with "
                                      "speed 19200. The port keeps 9600,n,8,1."
                                   << QByteArray::fromHex("0100002580");
    QTest::newRow("data bits unanswered") << 2 << QByteArray() << "settings 9600,N,7,1"
                                          << "The server at %1 did not accept the settings 9600,n,7,1: data bits 7 was not "
                                             "confirmed. The port keeps 9600,n,8,1."
                                          << QByteArray::fromHex("0208");
    QTest::newRow("flow control changed") << 5 << QByteArray::fromHex("fffa2c6901fff0") << "handshaking 2"
                                          << "The server at %1 did not accept RTS/CTS flow control: RTS/CTS flow control "
                                             "was answered with no flow control."
                                          << QByteArray::fromHex("0501");
}

void TestRemotePorts::refusedAndChangedValues()
{
    QFETCH(int, code);
    QFETCH(QByteArray, reply);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(QByteArray, sentBack);

    ScriptedServer server;
    FakeClock clock;
    Rfc2217Port port(urlOf(server.url()), clock, m_box);
    QVERIFY(port.setPortOpen(true).ok());
    // Flow control, DTR and RTS from the opening are all in.
    QTRY_COMPARE(server.commandsWith(5).size(), 3);
    server.answer = [&](const QByteArray &command) -> std::optional<QByteArray> {
        if (quint8(command.at(0)) != code)
            return ScriptedServer::confirm(command);
        if (reply.isEmpty())
            return std::nullopt;
        return reply;
    };
    const qsizetype before = server.commands.size();
    const qint64 start = clock.nowMs();
    const Result r = change.startsWith(QLatin1String("settings ")) ? port.setSettings(change.mid(9))
                                                                 : port.setHandshaking(change.mid(12).toInt());
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), message.arg(QStringLiteral("127.0.0.1:%1").arg(server.port())));
    QVERIFY(clock.nowMs() - start <= Rfc2217Port::confirmWaitMs + waitPollMs);
    QCOMPARE(port.settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(port.handshaking(), 0);
    QTRY_COMPARE(server.commands.size() - before, 2);   // the change, and the old value back
    QCOMPARE(server.commands.last(), sentBack);
}

// Once the server has confirmed a line, a change of it waits for the
// answer, and an answer that says otherwise is refused; the break answer
// only counts as arrived.
void TestRemotePorts::confirmedLinesWaitForTheirAnswer()
{
    ScriptedServer server;
    FakeClock clock;
    Rfc2217Port port(urlOf(server.url()), clock, m_box);
    QVERIFY(port.setPortOpen(true).ok());
    // Sent at opening without waiting: DTR off, RTS off.
    QTRY_VERIFY(port.confirmed(Rfc2217Port::Dtr).known && port.confirmed(Rfc2217Port::Rts).known);
    QCOMPARE(server.commandsWith(5), (QList<QByteArray>{QByteArray::fromHex("0501"), QByteArray::fromHex("0509"),
                                                        QByteArray::fromHex("050c")}));

    QVERIFY(port.setDtrEnable(true).ok());
    QVERIFY(port.setRtsEnable(true).ok());
    QCOMPARE(port.confirmed(Rfc2217Port::Dtr).value, 8u);
    QCOMPARE(port.confirmed(Rfc2217Port::Rts).value, 11u);

    // A server that keeps DTR on.
    server.answer = [](const QByteArray &command) -> std::optional<QByteArray> {
        if (command == QByteArray::fromHex("0509"))
            return QByteArray::fromHex("fffa2c6908fff0");
        if (command == QByteArray::fromHex("0506"))
            return QByteArray::fromHex("fffa2c6905fff0");   // ser2net's answer to break off
        return ScriptedServer::confirm(command);
    };
    const Result kept = port.setDtrEnable(false);
    QVERIFY(!kept.ok());
    QCOMPARE(kept.error(), QStringLiteral("The server at 127.0.0.1:%1 did not accept DTR off: DTR off was answered with DTR on.")
                               .arg(server.port()));
    QVERIFY(port.dtrEnable());

    // Break was never asked for before: on goes without waiting, and once
    // it is confirmed, off waits for its answer.
    QVERIFY(port.setBreak(true).ok());
    QTRY_VERIFY(port.confirmed(Rfc2217Port::Break).known);
    QVERIFY(port.setBreak(false).ok());
    QVERIFY(!port.breakState());
    QCOMPARE(server.commandsWith(5).mid(3), (QList<QByteArray>{QByteArray::fromHex("0508"), QByteArray::fromHex("050b"),
                                                               QByteArray::fromHex("0509"), QByteArray::fromHex("0505"),
                                                               QByteArray::fromHex("0506")}));
}

void TestRemotePorts::serverWithoutPortControl()
{
    ScriptedServer server(false);
    FakeClock clock;
    const auto port = mapCom5(server.url(), clock, m_box, *m_store);
    const Result r = port->setPortOpen(true);
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), QStringLiteral("The server at 127.0.0.1:%1 does not offer remote port control (RFC 2217). "
                                       "For a plain TCP connection without port control, use socket://127.0.0.1:%1.")
                            .arg(server.port()));
    QVERIFY(!port->portOpen());
}

void TestRemotePorts::ipv6Address()
{
    ScriptedServer server(true, QHostAddress::LocalHostIPv6);
    if (!server.url().contains(QLatin1String("[::1]")))
        QSKIP("no IPv6 loopback here");
    FakeClock clock;
    const auto port = mapCom5(server.url(), clock, m_box, *m_store);
    const Result opened = port->setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QCOMPARE(port->deviceName(), QStringLiteral("Com5 (rfc2217://[::1]:%1)").arg(server.port()));
    QVERIFY(port->output("v6\xff").ok());
    QTRY_COMPARE(server.data, QByteArray("v6\xff"));
}

// A server that takes the connection and closes it straight away (one at
// its connection limit, one whose device cannot be opened).
void TestRemotePorts::serverThatClosesAtOnce()
{
    QTcpServer closing;
    QVERIFY(closing.listen(QHostAddress::LocalHost, 0));
    connect(&closing, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = closing.nextPendingConnection();
        s->write("busy\r\n");
        s->disconnectFromHost();
    });
    FakeClock clock;
    const auto port = mapCom5(QStringLiteral("socket://127.0.0.1:%1").arg(closing.serverPort()), clock, m_box, *m_store);
    PortRecorder recorder(*port);
    Result r = port->setPortOpen(true);
    // The end may come while opening, or just after: then as a lost device.
    if (r.ok())
        QTRY_COMPARE(recorder.lostMessages.size(), qsizetype(1));
    else
        QCOMPARE(r.error(), QStringLiteral("Could not open socket://127.0.0.1:%1: the server closed the connection.").arg(closing.serverPort()));
    QVERIFY(!port->portOpen());
}

void TestRemotePorts::silentHostGivesUpWithinTheBound_data()
{
    QTest::addColumn<QString>("silence");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message");

    QTest::newRow("takes the connection, says nothing")
        << "telnet" << false
        << "The server at 127.0.0.1:%1 took the connection but did not answer as a remote serial port (RFC 2217) "
           "within 5 seconds. For a plain TCP connection without port control, use socket://127.0.0.1:%1.";
    QTest::newRow("does not take the connection")
        << "tcp" << false
        << "rfc2217://127.0.0.1:%1 did not answer within 5 seconds. Check the address, and that the server is "
           "running and reachable.";
    QTest::newRow("cancelled") << "tcp" << true << "Connecting to rfc2217://127.0.0.1:%1 was cancelled.";
}

// A host that does not answer: the wait serves events (the window answers),
// shows its box after a moment, and gives up at the bound or at Cancel.
void TestRemotePorts::silentHostGivesUpWithinTheBound()
{
    QFETCH(QString, silence);
    QFETCH(bool, cancel);
    QFETCH(QString, message);

    // "telnet": a listener that takes connections and never writes.
    // "tcp": a listener whose queue is full, so a connection is never taken.
    QTcpServer quiet;
    int listener = -1;
    QList<int> fillers;
    quint16 port = 0;
    if (silence == QLatin1String("telnet")) {
        QVERIFY(quiet.listen(QHostAddress::LocalHost, 0));
        port = quiet.serverPort();
    } else {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
        QVERIFY(::listen(listener, 0) == 0);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        // Fill the queue: later connections get no answer at all.
        for (int i = 0; i < 4; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
            fillers.append(s);
        }
        QTest::qWait(50);
    }

    FakeClock clock;
    m_box.cancelOnShow = cancel;
    Rfc2217Port device(urlOf(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port)), clock, m_box);
    int served = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++served; });
    ticker.start(0);
    const qint64 start = clock.nowMs();
    const Result r = device.setPortOpen(true);
    const qint64 waited = clock.nowMs() - start;
    ticker.stop();
    for (int s : fillers)
        ::close(s);
    if (listener >= 0)
        ::close(listener);

    QVERIFY(!r.ok());
    QCOMPARE(r.error(), message.arg(port));
    QVERIFY(!device.portOpen());
    QVERIFY2(served > 10, "the wait serves events");
    QCOMPARE(m_box.shown, QStringList{QStringLiteral("Connecting to rfc2217://127.0.0.1:%1...").arg(port)});
    QVERIFY(!m_box.visible);
    if (cancel) {
        QVERIFY(waited >= waitBoxDelayMs && waited <= waitBoxDelayMs + waitPollMs);
    } else {
        QVERIFY2(waited >= NetworkPort::connectWaitMs && waited <= NetworkPort::connectWaitMs + waitPollMs,
                 qPrintable(QString::number(waited)));
    }
}

QTEST_GUILESS_MAIN(TestRemotePorts)
#include "tst_remoteports.moc"
