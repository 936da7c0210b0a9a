// Every writer on the program's real serial port, with a pty's far end that
// reads at full speed, stops reading for a while and goes on, or vanishes:
// a line that cannot take more bytes yet holds the writer back, never loses,
// repeats or reorders a byte, and is never taken for a lost device; a device
// that does vanish is reported once.

#include "../serial/scriptedserver.h"
#include "base/terminaloptions.h"
#include "app/systemclock.h"
#include "temporarystore.h"
#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/keyboardinput.h"
#include "display/paneinterfaces.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "fakeclock.h"
#include "ptypair.h"
#include "ptyreader.h"
#include "scriptedwaitbox.h"
#include "scriptedprompts.h"
#include "serial/mappedserialport.h"
#include "serial/rfc2217port.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

struct Shown : SentRenderer {
    void renderSent(const QByteArray &text) override { bytes += text; }
    QByteArray bytes;
};

// Printable bytes other than the command identifiers "$" and "~".
QByteArray pattern(qsizetype size, int seed)
{
    static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;-+*/=<>()[]");
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        out.append(alphabet.at((i * 7 + i / 97 + seed) % alphabet.size()));
    return out;
}

QByteArray allBytes(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        out.append(char((i * 31 + i / 251) & 0xFF));
    return out;
}

// The program's port on Com3, mapped to the pty; the system's first serial
// device, which an unmapped number would take, is another pty that nothing
// may open.
struct Line
{
    PtyPair pty;
    PtyPair decoy;
    PtyReader reader{pty.masterFd()};
    SystemClock clock;
    ScriptedWaitBox waitBox;
    TemporaryStore settings;
    MappedSerialPort port{clock, waitBox, settings,
                          [this] { return QList<PortMap::SystemDevice>{{decoy.slavePath(), QString()}}; }};
    ScriptedPrompts prompts;
    LineTraffic traffic{port};
    int losses = 0;

    Line()
    {
        settings.store().setText(QStringLiteral("Ports/Com3"), pty.slavePath());
        QVERIFY(settings.store().write());
        QObject::connect(&port, &SerialPort::deviceLost, [this] { ++losses; });
    }
    bool open() { return port.setCommPort(3).ok() && port.setPortOpen(true).ok(); }
};

// The sender and what it needs, with slot 1's PRESS command set to text.
struct Commands
{
    CommandTable table;
    Shown shown;
    CommandSender sender;
    Commands(Line &line, const QByteArray &text) : sender(table, line.traffic, line.clock, line.prompts, shown)
    {
        CommandSlot &slot = table.working(1);
        slot.pressHexId = "$";
        slot.pressDelayId = "~";
        slot.pressText = text;
    }
};

// Keys typed into the left pane.
struct Typing
{
    PaneText left, right;
    TerminalOptions options;
    PaneRenderer renderer{left, right, options};
    KeyboardInput keys;
    explicit Typing(Line &line) : keys(line.traffic, line.prompts, options, renderer) {}
};

} // namespace

class TestBackPressure : public QObject
{
    Q_OBJECT
private slots:
    // The far end reads all the time, or stops for a while and goes on; what
    // it gets is exactly what was written, in order, and nobody is told the
    // device went away.
    void farEndThatPausesGetsEveryByte_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("Send File 100 KB, far end always reading") << "file" << 100 * 1024 << 0;
        QTest::newRow("Send File 1 MB, far end pauses") << "file" << 1024 * 1024 << 1000;
        QTest::newRow("70 KB command and typed keys, far end pauses") << "command+keys" << 70 * 1024 << 1000;
        QTest::newRow("80 KB command of 2 KB parts with ~1 pauses, far end pauses") << "paused command" << 80 * 1024 << 1000;
    }
    void farEndThatPausesGetsEveryByte()
    {
        QFETCH(QString, writer);
        QFETCH(int, size);
        QFETCH(int, pauseMs);
        Line line;
        QVERIFY(line.pty.isValid());
        QVERIFY(line.open());
        // The window goes on answering while the writer waits.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        QElapsedTimer took;
        took.start();
        if (pauseMs > 0)
            line.reader.pauseFor(pauseMs);

        QByteArray expected;
        if (writer == QLatin1String("file")) {
            QTemporaryDir dir;
            expected = allBytes(size);
            const QString path = dir.filePath(QStringLiteral("send.bin"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(expected) == expected.size());
            file.close();
            line.prompts.files << path;
            FileSender sender(line.traffic, line.clock, line.prompts);
            sender.sendFile();
        } else if (writer == QLatin1String("command+keys")) {
            const QByteArray command = pattern(size, 1);
            Commands c(line, command);
            Typing typing(line);
            // Keys typed while the command waits for the line go out after it.
            QByteArray typed;
            QTimer typist;
            QObject::connect(&typist, &QTimer::timeout, [&] {
                if (c.sender.pressBusy() && typed.size() < 3) {
                    const char key = "xyz"[typed.size()];
                    typed += key;
                    QVERIFY(typing.keys.leftPaneKey(key));
                }
            });
            typist.start(50);
            c.sender.sendPressCommand();
            QCOMPARE(typed, QByteArray("xyz"));
            QCOMPARE(c.shown.bytes, command);
            expected = command + typed;
        } else {
            QByteArray text;
            for (int part = 0; part < size / 2048; ++part) {
                const QByteArray bytes = pattern(2048, part);
                text += (part ? "~1" : "") + bytes;
                expected += bytes;
            }
            Commands c(line, text);
            c.sender.sendPressCommand();
            QCOMPARE(c.shown.bytes, expected);
        }

        QVERIFY2(line.reader.waitFor(expected.size(), 20000),
                 qPrintable(QStringLiteral("%1 of %2 bytes arrived").arg(line.reader.size()).arg(expected.size())));
        QVERIFY(line.reader.received() == expected);
        QVERIFY(line.prompts.messages().isEmpty());
        QCOMPARE(line.losses, 0);
        QVERIFY(line.port.portOpen());
        QCOMPARE(line.port.outBufferCount(), std::optional<int>(0));
        if (pauseMs > 0) {
            QVERIFY2(took.elapsed() >= pauseMs, "the writer did not wait for the far end");
            QVERIFY2(ticks >= pauseMs / 20 / 3, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
        }
    }

    void serverPauseKeepsACommandsGap_data();
    void serverPauseKeepsACommandsGap();

    // The device vanishes while a writer is under way: the loss is reported
    // once, by the port, and the writer ends quietly.
    void vanishedDeviceIsReportedOnce_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("during a command's 0.9 s pause") << "command";
        QTest::newRow("during Send File") << "file";
    }
    void vanishedDeviceIsReportedOnce()
    {
        QFETCH(QString, writer);
        Line line;
        QVERIFY(line.pty.isValid());
        QVERIFY(line.open());
        // The far end takes the first bytes, then goes away.
        line.reader.stopAfter(writer == QLatin1String("command") ? 1 : 100 * 1024);
        QTimer unplug;
        QObject::connect(&unplug, &QTimer::timeout, [&] {
            if (line.reader.finished()) {
                line.pty.closeMaster();
                unplug.stop();
            }
        });
        unplug.start(5);

        if (writer == QLatin1String("command")) {
            Commands c(line, "A~9B");
            c.sender.sendPressCommand();
            QCOMPARE(c.shown.bytes, QByteArray("A"));
            QVERIFY(!c.sender.pressBusy());
        } else {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("send.bin"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(allBytes(1024 * 1024)) == 1024 * 1024);
            file.close();
            line.prompts.files << path;
            FileSender sender(line.traffic, line.clock, line.prompts);
            sender.sendFile();
        }

        QTRY_COMPARE_WITH_TIMEOUT(line.losses, 1, 5000);
        QVERIFY(line.port.lostDevice());
        // The writer added no message of its own.
        QVERIFY2(line.prompts.messages().isEmpty(), qPrintable(line.prompts.messages().value(0).text));
        QTest::qWait(50);
        QCOMPARE(line.losses, 1);
    }
};

// A server that has paused the output (RFC 2217 flow-control suspend)
// holds a command's first part in the port. The command's pause starts only
// once that part has gone, on the server's resume, so A~5B keeps its gap
// instead of reaching the line as AB. A port closed meanwhile ends the
// command with the count of bytes that waited, as on every port.
void TestBackPressure::serverPauseKeepsACommandsGap_data()
{
    QTest::addColumn<bool>("resume");   // else the port is closed
    QTest::newRow("the server resumes") << true;
    QTest::newRow("the port is closed meanwhile") << false;
}

void TestBackPressure::serverPauseKeepsACommandsGap()
{
    QFETCH(bool, resume);
    ScriptedServer server;
    FakeClock clock;
    ScriptedWaitBox box;
    Rfc2217Port port(*DeviceUrl::parse(server.url()), clock, box);
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // Suspend, then a modem state: once that is known, the pause is on.
    server.send(QByteArray::fromHex("fffa2c6cfff0fffa2c6b10fff0"));
    QTRY_VERIFY(port.ctsHolding().has_value());

    CommandTable table;
    Shown shown;
    ScriptedPrompts prompts;
    prompts.answers.append(Prompts::Answer::Ok);
    LineTraffic traffic(port);
    CommandSender sender(table, traffic, clock, prompts, shown);
    CommandSlot &slot = table.working(1);
    slot.pressHexId = "$";
    slot.pressDelayId = "~";
    slot.pressText = "A~5B";

    const qint64 start = clock.nowMs();
    qint64 actedAt = -1;
    QByteArray serverHadThen("-");
    clock.at(start + 300, [&] {
        serverHadThen = server.data;
        actedAt = clock.nowMs();
        if (resume)
            server.send(QByteArray::fromHex("fffa2c6dfff0"));
        else
            (void)port.setPortOpen(false);
    });
    // Should the resume never take effect, the port closes and the wait ends
    // (on the real clock: the fake one races through the wait's readings).
    QTimer::singleShot(10000, &port, [&] { (void)port.setPortOpen(false); });
    sender.sendPressCommand();

    QCOMPARE(serverHadThen, QByteArray());
    QVERIFY(actedAt >= start + 300);
    const auto pause = std::find_if(clock.waits.cbegin(), clock.waits.cend(),
                                    [](const QPair<qint64, qint64> &w) { return w.second - w.first == 500; });
    if (!resume) {
        QCOMPARE(shown.bytes, QByteArray("A"));
        QCOMPARE(prompts.messages().size(), 1);
        QCOMPARE(prompts.messages().first().text,
                 QStringLiteral("The port was closed while 1 bytes waited to be sent; they were not sent."));
        QVERIFY(pause == clock.waits.cend());
        QCOMPARE(server.data, QByteArray());
        return;
    }
    QCOMPARE(shown.bytes, QByteArray("AB"));
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.messages().value(0).text));
    // The 0.5 s pause began once A had gone, at the resume or after it.
    QVERIFY(pause != clock.waits.cend());
    QVERIFY2(pause->first >= actedAt, qPrintable(QStringLiteral("the pause began at %1 ms, the resume came at %2 ms")
                                                       .arg(pause->first - start)
                                                       .arg(actedAt - start)));
    QTRY_COMPARE(server.data, QByteArray("AB"));
    QVERIFY(port.portOpen());
}

QTEST_GUILESS_MAIN(TestBackPressure)
#include "tst_backpressure.moc"
