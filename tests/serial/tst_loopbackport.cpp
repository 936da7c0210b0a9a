// loop://: written bytes come back at the line's pace; DTR, RTS and Break
// come back as line events.

#include "portrecorder.h"
#include "serial/loopbackport.h"

#include <QtTest>

class TestLoopbackPort : public QObject
{
    Q_OBJECT
private slots:
    void bytesComeBackAtTheLineRate_data();
    void bytesComeBackAtTheLineRate();
    void inputHandsOverLimitedBlocks_data();
    void inputHandsOverLimitedBlocks();
    void sendNotificationWhenOutputFallsBelowSThreshold();
    void controlLinesLoopBack_data();
    void controlLinesLoopBack();
    void rtsCtsHoldsOutputWhileInputIsFull_data();
    void rtsCtsHoldsOutputWhileInputIsFull();
};

namespace {

// The bytes run 0, 1, …, 255, 0, 1, …, so any byte that is lost, doubled or moved breaks the
// comparison. In 10000 bytes, value 0 falls at 0, 256, …, 9984: 40 zero bytes.
QByteArray pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

} // namespace

void TestLoopbackPort::bytesComeBackAtTheLineRate_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("size");
    // Worked: 1000 bytes × 10 bits / 9600 bit/s ≈ 1.042 s, so 1042 ms. With even parity and two
    // stop bits a byte takes 12 bits: 2000 × 12 / 19200 = 1.25 s.
    QTest::addColumn<int>("lineMs");   // size * bits per byte / speed

    QTest::newRow("9600,N,8,1: 10 bits a byte") << "9600,N,8,1" << 1000 << 1042;
    QTest::newRow("19200,E,8,2: 12 bits a byte") << "19200,E,8,2" << 2000 << 1250;
}

void TestLoopbackPort::bytesComeBackAtTheLineRate()
{
    QFETCH(QString, settings);
    QFETCH(int, size);
    QFETCH(int, lineMs);
    LoopbackPort port;
    PortRecorder recorder(port);
    QVERIFY(port.setSettings(settings).ok());
    QVERIFY(port.setPortOpen(true).ok());

    QElapsedTimer clock;
    clock.start();
    QVERIFY(port.output(pattern(size)).ok());
    // Halfway through the line time, some bytes have come back and the rest still wait in the
    // output buffer. The two counts must add up to size, so nothing is lost or doubled on the way.
    QTest::qWait(lineMs / 2);
    const int queued = port.outBufferCount().value_or(-1);
    QVERIFY2(queued > 0 && queued < size, qPrintable(QString::number(queued)));
    QCOMPARE(recorder.data.size() + queued, qsizetype(size));

    QTRY_COMPARE_WITH_TIMEOUT(recorder.data.size(), qsizetype(size), 3000);
    const qint64 took = clock.elapsed();
    // The check allows 2% below the computed time for timer rounding; for 1042 ms the limit is
    // 1021 ms. If the whole block arrived sooner, the port would not be pacing the bytes.
    QVERIFY2(took >= lineMs * 98 / 100, qPrintable(QString::number(took)));
    QCOMPARE(recorder.data, pattern(size));
    // outBufferCount returns an optional. Once everything is back it must hold 0, not be empty.
    QCOMPARE(port.outBufferCount(), std::optional<int>(0));
}

void TestLoopbackPort::inputHandsOverLimitedBlocks_data()
{
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<bool>("nullDiscard");
    QTest::addColumn<QList<int>>("blocks");

    // Worked: with InputLen 3000, the 10000 bytes are handed over as 3000, 3000, 3000 and 1000.
    // NullDiscard removes the 40 zero bytes, leaving 9960 in one block.
    QTest::newRow("InputLen 0: all at once") << 0 << false << QList<int>{10000};
    QTest::newRow("InputLen 3000") << 3000 << false << QList<int>{3000, 3000, 3000, 1000};
    QTest::newRow("NullDiscard drops the 40 zero bytes") << 0 << true << QList<int>{9960};
}

void TestLoopbackPort::inputHandsOverLimitedBlocks()
{
    QFETCH(int, inputLen);
    QFETCH(bool, nullDiscard);
    QFETCH(QList<int>, blocks);
    LoopbackPort port;
    // At 1000000 bit/s with 10 bits a byte, the 10000 bytes loop back in about 0.1 s.
    QVERIFY(port.setSettings(QStringLiteral("1000000,N,8,1")).ok());
    QVERIFY(port.setInputLen(inputLen).ok());
    QVERIFY(port.setNullDiscard(nullDiscard).ok());
    QVERIFY(port.setPortOpen(true).ok());
    {
        // Nobody takes the bytes while they arrive: the notifications come,
        // one at a time, and the bytes wait.
        PortRecorder idle(port, false);
        QVERIFY(port.output(pattern(10000)).ok());
        QTRY_COMPARE_WITH_TIMEOUT(port.outBufferCount(), std::optional<int>(0), 3000);
        QVERIFY(!idle.codes.isEmpty());
        // Every notification raised while nobody reads carries code 2. Their count is not fixed;
        // there must simply be at least one.
        QCOMPARE(idle.codes, QList<int>(idle.codes.size(), 2));
    }

    PortRecorder reader(port);
    // The first block is taken by calling input() directly. The reader then receives the rest, one
    // block per notification, so blocks.size() − 1 notifications are expected.
    QByteArray data = port.input();
    QList<int> sizes{int(data.size())};
    QTRY_COMPARE(reader.codes.size(), blocks.size() - 1);
    // Running pending events once more and counting again shows that no further notification
    // follows the last block.
    QCoreApplication::processEvents();
    QCOMPARE(reader.codes.size(), blocks.size() - 1);
    for (const QByteArray &b : reader.blocks)
        sizes.append(int(b.size()));
    QCOMPARE(sizes, blocks);
    QVERIFY(port.input().isEmpty());
    data += reader.data;
    // Zero bytes survive in the data only when NullDiscard is off.
    QCOMPARE(data.contains('\0'), !nullDiscard);
}

void TestLoopbackPort::sendNotificationWhenOutputFallsBelowSThreshold()
{
    LoopbackPort port;
    PortRecorder recorder(port);
    QVERIFY(port.setSettings(QStringLiteral("115200,N,8,1")).ok());
    // With SThreshold 100, the send event must come once the output buffer has fallen below 100
    // bytes.
    QVERIFY(port.setSThreshold(100).ok());
    QVERIFY(port.setPortOpen(true).ok());

    int levelAtSend = -1;
    // This handler reads the buffer level at the moment EvSend arrives. The check below uses it to
    // show the event came only after the level dropped below the threshold.
    connect(&port, &SerialPort::commNotification, this, [&](int code) {
        if (code == SerialPort::EvSend)
            levelAtSend = port.outBufferCount().value_or(-1);
    });
    QVERIFY(port.output(pattern(500)).ok());
    QTRY_COMPARE(recorder.data.size(), qsizetype(500));
    QCOMPARE(recorder.lineCodes(), QList<int>{1});
    QVERIFY2(levelAtSend >= 0 && levelAtSend < 100, qPrintable(QString::number(levelAtSend)));

    // Output that never reaches the threshold raises nothing.
    QVERIFY(port.output(pattern(50)).ok());
    QTRY_COMPARE(recorder.data.size(), qsizetype(550));
    QCoreApplication::processEvents();
    QCOMPARE(recorder.lineCodes(), QList<int>{1});
}

// The rows show DTR looping back to both DSR and CD, with two codes for each change. RTS loops
// back to CTS with one code, and a break on followed by off gives a single code.
void TestLoopbackPort::controlLinesLoopBack_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("dsrAndCd");
    QTest::addColumn<bool>("cts");

    QTest::newRow("DTR on") << QStringList{"dtr on"} << QList<int>{5, 4} << true << false;
    QTest::newRow("DTR on, off") << QStringList{"dtr on", "dtr off"} << QList<int>{5, 4, 5, 4} << false << false;
    // Turning DTR off when it is already off changes no line, so no code at all is raised.
    QTest::newRow("DTR off while off") << QStringList{"dtr off"} << QList<int>{} << false << false;
    QTest::newRow("RTS on") << QStringList{"rts on"} << QList<int>{3} << false << true;
    QTest::newRow("Break on, off") << QStringList{"break on", "break off"} << QList<int>{1001} << false << false;
}

void TestLoopbackPort::controlLinesLoopBack()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, codes);
    QFETCH(bool, dsrAndCd);
    QFETCH(bool, cts);
    LoopbackPort port;
    PortRecorder recorder(port);
    QVERIFY(port.setPortOpen(true).ok());

    for (const QString &step : steps) {
        // A step is read by its prefix and its " on" suffix. Any step that starts with neither dtr
        // nor rts is taken as a break step.
        const bool on = step.endsWith(QLatin1String(" on"));
        if (step.startsWith(QLatin1String("dtr")))
            QVERIFY(port.setDtrEnable(on).ok());
        else if (step.startsWith(QLatin1String("rts")))
            QVERIFY(port.setRtsEnable(on).ok());
        else
            QVERIFY(port.setBreak(on).ok());
    }
    // Pending events are run once so that every code queued by the steps reaches the recorder
    // before the lists are compared.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.codes, codes);
    // Both lists the recorder keeps must equal the expected codes, in the same order.
    QCOMPARE(recorder.codesSeen, codes);
    QCOMPARE(port.dsrHolding(), std::optional<bool>(dsrAndCd));
    QCOMPARE(port.cdHolding(), std::optional<bool>(dsrAndCd));
    QCOMPARE(port.ctsHolding(), std::optional<bool>(cts));
    // Nothing on the loop drives the ring indicator.
    QCOMPARE(port.riHolding(), std::optional<bool>(false));
}

// Handshaking 0 must not hold the output. Values 2 and 3, the two modes that use RTS, must hold
// it.
void TestLoopbackPort::rtsCtsHoldsOutputWhileInputIsFull_data()
{
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("holds");
    QTest::newRow("0 none") << 0 << false;
    QTest::newRow("2 RTS/CTS") << 2 << true;
    QTest::newRow("3 XON/XOFF with RTS") << 3 << true;
}

// With RTS/CTS the port lowers RTS, which loops back to CTS, while its input
// buffer is full: the output stops until input() makes room, and goes on
// with nothing lost.
void TestLoopbackPort::rtsCtsHoldsOutputWhileInputIsFull()
{
    QFETCH(int, handshaking);
    QFETCH(bool, holds);
    LoopbackPort port;
    PortRecorder recorder(port, false);
    QVERIFY(port.setSettings(QStringLiteral("115200,N,8,1")).ok());
    QVERIFY(port.setHandshaking(handshaking).ok());
    QVERIFY(port.setPortOpen(true).ok());
    // The input buffer is 1024 bytes by default. When the output is held, exactly 1024 bytes get
    // in and 5000 − 1024 = 3976 stay in the output buffer.
    QCOMPARE(port.inBufferSize(), 1024);
    const QByteArray data = pattern(5000);

    QVERIFY(port.output(data).ok());
    // 5000 bytes take about 430 ms at this speed.
    QTest::qWait(800);
    // Without handshaking, the output buffer is empty after 800 ms, since the line time of about
    // 430 ms has passed.
    if (!holds) {
        QCOMPARE(port.outBufferCount(), std::optional<int>(0));
    } else {
        // CTS is down because RTS was lowered while the input was full, and the output waits on
        // it.
        QCOMPARE(port.ctsHolding(), std::optional<bool>(false));
        QCOMPARE(port.outBufferCount(), std::optional<int>(5000 - 1024));
    }
    QByteArray arrived;
    QElapsedTimer t;
    t.start();
    // Reading in small steps frees input space, which lets the held output go on. The 5 s limit
    // ends the loop if the data never completes.
    while (arrived.size() < data.size() && t.elapsed() < 5000) {
        arrived += port.input();
        QTest::qWait(5);
    }
    QCOMPARE(arrived, data);
    QCOMPARE(port.outBufferCount(), std::optional<int>(0));
    // Afterwards CTS follows RTS when nothing holds. With handshaking, CTS is up again because the
    // input has room once more.
    QCOMPARE(port.ctsHolding(), std::optional<bool>(!holds ? port.rtsEnable() : true));
}

QTEST_GUILESS_MAIN(TestLoopbackPort)
#include "tst_loopbackport.moc"
