// The runner between an engine and a port: bytes both ways, timeouts on
// the clock, progress with rate and time left, questions, Cancel, a lost
// port, and an engine held to what the port can take.
#include "fakeclock.h"
#include "fakeport.h"
#include "memoryfiles.h"
#include "transfer/transferrunner.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"
#include "transfer/zmodemsender.h"
#include "transfer/zmodemencoder.h"
#include "transfer/protocolcrc.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Default options, used as plain XMODEM by the tests below. The progress and question tests build
// their own options so they can set a size or choose YMODEM.
XymodemOptions xmodem()
{
    return XymodemOptions();
}

// The runner takes the fake port's bytes through Qt events, so tests call this after receive() and
// before checking what was written. The second pass also serves work that the first pass queued.
void serveEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestTransferRunner : public QObject
{
    Q_OBJECT
private slots:
    // QSignalSpy keeps signal arguments as QVariant, and the tests read them back with value<T>(),
    // so these types must be registered before any spy is made.
    void initTestCase() { qRegisterMetaType<TransferStatus>(); qRegisterMetaType<TransferOutcome>(); qRegisterMetaType<ExistingFile>(); }

    // An XMODEM send: the receiver's 'C' read from the port brings the
    // block, its ACK the EOT, the last ACK the end.
    void sendOverThePort()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemorySource source;
        source.files = {{"a.txt", "A"}};
        XymodemSender engine(clock, source, xmodem());
        TransferRunner runner(port, clock, engine);
        QSignalSpy started(&runner, &TransferRunner::fileStarted);
        QSignalSpy ended(&runner, &TransferRunner::fileEnded);
        QSignalSpy finished(&runner, &TransferRunner::finished);
        // Nothing is written on start, because an XMODEM sender waits for the receiver's start
        // request.
        runner.start();
        QVERIFY(runner.isRunning());
        QCOMPARE(port.written(), QByteArray());
        port.receive("C");
        serveEvents();
        // The first four bytes are SOH, block number 1, its complement 0xfe and the file's one
        // byte. The padding and CRC that follow are not compared here.
        QCOMPARE(port.written().left(4), QByteArray("\x01\x01\xfe" "A"));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0][0].toString(), QStringLiteral("a.txt"));
        // Clearing the record lets the next comparison see only what the ACK brings.
        port.writes.clear();
        port.receive("\x06");
        serveEvents();
        QCOMPARE(port.written(), QByteArray("\x04"));
        port.receive("\x06");
        serveEvents();
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished[0][0].value<TransferOutcome>().ok);
        // The second argument of finished is false after a normal end; portLost shows it true when
        // the port goes away.
        QCOMPARE(finished[0][1].toBool(), false);
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended[0][2].toBool());
        QVERIFY(!runner.isRunning());
        // Once over, the port's bytes are no longer taken.
        port.receive("C");
        serveEvents();
        // After the run has ended the runner no longer reads, so the 'C' stays in the port's
        // input.
        QCOMPARE(port.input(), QByteArray("C"));
    }

    // Timeouts run on the clock: a receiver with no sender asks every 3 s.
    void timeouts()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemoryFolder folder;
        XymodemReceiver engine(clock, folder, xmodem(), QStringLiteral("x"));
        TransferRunner runner(port, clock, engine);
        runner.start();
        // The receiver's first request goes out inside start(), before any time passes.
        QCOMPARE(port.written(), QByteArray("C"));
        // 2999 ms is one short of the 3 s timeout, so this poll sends nothing; one more
        // millisecond reaches the deadline and the next poll sends a second 'C'. Only poll()
        // checks the clock, so advancing the clock alone sends nothing.
        clock.advance(2999);
        runner.poll();
        QCOMPARE(port.written(), QByteArray("C"));
        clock.advance(1);
        runner.poll();
        QCOMPARE(port.written(), QByteArray("CC"));
    }

    // Rate and time left come from the bytes done over the clock's time.
    void progress()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemoryFolder folder;
        XymodemOptions options;
        // The size is given so that the status has a total to reckon the time left against.
        options.knownSize = 1280;
        XymodemReceiver engine(clock, folder, options, QStringLiteral("x"));
        TransferRunner runner(port, clock, engine);
        QSignalSpy progressed(&runner, &TransferRunner::progressed);
        runner.start();
        // One 128-byte XMODEM block numbered 1, with its CRC-16 appended high byte first.
        QByteArray block = QByteArray("\x01\x01\xfe") + QByteArray(128, 'a');
        const quint16 crc = ProtocolCrc::crc16(QByteArray(128, 'a'));
        block.append(char(crc >> 8)).append(char(crc));
        // Half a second passes before the block arrives, so the elapsed time is 500 ms.
        clock.advance(500);
        runner.received(block);
        const TransferStatus s = runner.status();
        QCOMPARE(s.protocol, QStringLiteral("XMODEM"));
        QVERIFY(!s.sending);
        QCOMPARE(s.progress.bytes, qint64(128));
        QCOMPARE(s.progress.total, qint64(1280));
        // 128 bytes in 0.5 s give 256 bytes a second. The 1280 − 128 = 1152 bytes left take 4.5 s
        // at that rate, which is reported as 5, so the time left is rounded up.
        QCOMPARE(s.bytesPerSecond, 256.0);
        QCOMPARE(s.secondsLeft, qint64(5));
        QCOMPARE(s.elapsedMs, qint64(500));
        QVERIFY(!progressed.isEmpty());
        QCOMPARE(progressed.last()[0].value<TransferStatus>().progress.bytes, qint64(128));
    }

    // Cancel sends the protocol's cancel at once and ends the run.
    void cancel()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemorySource source;
        // The file is large enough that the ZMODEM send is still going when cancel() comes.
        source.files = {{"f", patternBytes(100000)}};
        ZmodemSender engine(clock, source, ZmodemOptions());
        TransferRunner runner(port, clock, engine);
        QSignalSpy finished(&runner, &TransferRunner::finished);
        runner.start();
        port.writes.clear();
        runner.cancel();
        // ZMODEM's cancel is eight CAN bytes and then eight backspaces, written before cancel()
        // returns.
        QCOMPARE(port.written(), QByteArray(8, '\x18') + QByteArray(8, '\b'));
        // It listens a moment longer: a far end that still talks gets the
        // cancel once more, and then the run ends.
        QCOMPARE(finished.size(), 0);
        clock.advance(100);
        // The far end still sends what looks like a ZMODEM header after the cancel. The runner
        // answers with the whole cancel sequence once more and then finishes.
        port.receive("**\x18" "B0900000000");
        serveEvents();
        QCOMPARE(port.written(), QByteArray(8, '\x18') + QByteArray(8, '\b') + QByteArray(8, '\x18') + QByteArray(8, '\b'));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<TransferOutcome>().reason, QStringLiteral("Cancelled"));
        // The runner took every byte the far end sent, so nothing is left in the port's input.
        QCOMPARE(port.input(), QByteArray());
    }

    // A far end that falls quiet at the cancel: the run ends within a second.
    void cancelQuiet()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemoryFolder folder;
        XymodemReceiver engine(clock, folder, xmodem(), QStringLiteral("x"));
        TransferRunner runner(port, clock, engine);
        QSignalSpy finished(&runner, &TransferRunner::finished);
        runner.start();
        runner.cancel();
        // The XMODEM receiver's cancel ends with five CAN bytes.
        QVERIFY(port.written().endsWith(QByteArray(5, '\x18')));
        // The wait after a cancel is 900 ms: at 899 ms poll() still waits, and at 900 ms it
        // finishes with "Cancelled".
        clock.advance(899);
        runner.poll();
        QCOMPARE(finished.size(), 0);
        clock.advance(1);
        runner.poll();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<TransferOutcome>().reason, QStringLiteral("Cancelled"));
    }

    // A port that goes away ends the run once, with nothing more written.
    void portLost()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemoryFolder folder;
        XymodemReceiver engine(clock, folder, xmodem(), QStringLiteral("x"));
        TransferRunner runner(port, clock, engine);
        QSignalSpy finished(&runner, &TransferRunner::finished);
        runner.start();
        port.writes.clear();
        port.loseDevice(QStringLiteral("gone"));
        serveEvents();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<TransferOutcome>().reason, QStringLiteral("The port was lost"));
        // The second argument is true here, unlike after the normal finish in sendOverThePort.
        QCOMPARE(finished[0][1].toBool(), true);
        // Nothing is written once the port is lost, not even a cancel.
        QCOMPARE(port.written(), QByteArray());
        // The file the receiver had opened is kept and marked partial.
        QVERIFY(folder.files[QStringLiteral("x")].partial);
    }

    // The port is never opened, so the run fails inside start() and finished is emitted before
    // start() returns.
    void closedPort()
    {
        FakeClock clock;
        FakePort port;
        MemoryFolder folder;
        XymodemReceiver engine(clock, folder, xmodem(), QStringLiteral("x"));
        TransferRunner runner(port, clock, engine);
        QSignalSpy finished(&runner, &TransferRunner::finished);
        runner.start();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<TransferOutcome>().reason, QStringLiteral("The port is closed"));
    }

    void writeFails()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        // Every write through the port fails. The receiver's first 'C' during start() is such a
        // write, so the run ends there with the port's message after "Cannot send: ".
        port.failures[QStringLiteral("output")] = QStringLiteral("Device busy");
        MemoryFolder folder;
        XymodemReceiver engine(clock, folder, xmodem(), QStringLiteral("x"));
        TransferRunner runner(port, clock, engine);
        QSignalSpy finished(&runner, &TransferRunner::finished);
        runner.start();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<TransferOutcome>().reason, QStringLiteral("Cannot send: Device busy"));
    }

    // A streaming sender is held to what the port's device takes.
    void heldToThePort()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        // With holdRoom set, the fake port stops taking bytes once its room is used, until
        // makeRoom() is called.
        port.holdRoom = true;
        MemorySource source;
        source.files = {{"f", patternBytes(1000000)}};
        ZmodemOptions options;
        options.window = 0;
        ZmodemSender engine(clock, source, options);
        TransferRunner runner(port, clock, engine);
        runner.start();
        // The receiver's ZRINIT and then a ZRPOS at offset 0 are fed straight to the runner, which
        // starts the data stream.
        runner.received(ZmodemEncoder::hexHeader(Zmodem::Header::flags(Zmodem::ZRINIT, Zmodem::CANFDX | Zmodem::CANOVIO)));
        runner.received(ZmodemEncoder::hexHeader(Zmodem::Header::at(Zmodem::ZRPOS, 0)));
        const qsizetype first = port.written().size();
        // The first burst reaches at least TransferRunner::outputRoom bytes and goes past it by
        // less than 3000.
        QVERIFY(first >= TransferRunner::outputRoom);
        QVERIFY(first < TransferRunner::outputRoom + 3000);
        // While the room stays held, a poll writes nothing more.
        runner.poll();
        QCOMPARE(port.written().size(), first);
        port.makeRoom();
        runner.poll();
        // Once room is made, the next poll writes close to another outputRoom bytes, with the same
        // 3000-byte slack.
        QVERIFY(port.written().size() > first + TransferRunner::outputRoom - 3000);
    }

    // A taken name goes out as a question; the answer comes back in.
    void question()
    {
        FakeClock clock;
        FakePort port;
        QVERIFY(port.setPortOpen(true).ok());
        MemoryFolder folder;
        // An existing a.txt makes the offered name collide.
        folder.files[QStringLiteral("a.txt")].data = "old";
        XymodemOptions options;
        options.kind = XymodemOptions::Kind::Ymodem;
        XymodemReceiver engine(clock, folder, options);
        TransferRunner runner(port, clock, engine);
        QSignalSpy asked(&runner, &TransferRunner::question);
        runner.start();
        // The YMODEM block 0 data is the name, a NUL and the size 5, NUL-padded to 128 bytes. It
        // goes in a block numbered 0 with the complement 0xff.
        QByteArray data("a.txt\0" "5", 7);
        data.append(128 - data.size(), '\0');
        QByteArray block0 = QByteArray("\x01\x00\xff", 3) + data;
        const quint16 crc = ProtocolCrc::crc16(data);
        block0.append(char(crc >> 8)).append(char(crc));
        port.writes.clear();
        runner.received(block0);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0][0].value<ExistingFile>().name, QStringLiteral("a.txt"));
        // While the question is open the runner writes nothing, not even the ACK for block 0.
        QCOMPARE(port.written(), QByteArray());
        runner.answer(ExistingFileAnswer::KeepBoth);
        // Answering sends the ACK that was held back and then 'C' to ask for the data.
        QCOMPARE(port.written(), QByteArray("\x06" "C"));
        // KeepBoth opens a new file named with " (1)" before the extension.
        QCOMPARE(folder.opened, QStringList{"a (1).txt:new"});
    }
};

QTEST_GUILESS_MAIN(TestTransferRunner)
#include "tst_transferrunner.moc"
