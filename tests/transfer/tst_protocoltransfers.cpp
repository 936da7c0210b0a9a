// The File menu's protocol transfers on a real port: a pseudo-terminal line
// with lrzsz on the far end. The transfers write through the line's traffic
// and read only what the receive tap hands them.
#include "app/systemclock.h"
#include "peerfiles.h"
#include "peerprocess.h"
#include "peersession.h"
#include "ptylink.h"
#include "recordingtap.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/deviceport.h"
#include "serial/portfactory.h"
#include "serialserver.h"
#include "temporarystore.h"
#include "tinydisk.h"
#include "transfer/linetraffic.h"
#include "transfer/protocoltransfers.h"
#include "transfer/transferprompts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TransferProtocol)
Q_DECLARE_METATYPE(ExistingFileAnswer)
Q_DECLARE_METATYPE(SerialServer::Mode)

namespace {

// The bytes the transfer sent, in order, from the record's reports.
QByteArray sentBytes(const RecordingTap &record)
{
    QByteArray out;
    for (const QString &r : record.reports) {
        if (r.startsWith(QLatin1String("sent ")))
            out += QByteArray::fromHex(r.section(u' ', 2, 2).toLatin1());
    }
    return out;
}

// Whether an XMODEM upload is all 128-byte blocks (SOH) with the one-byte
// arithmetic checksum, numbered on from 1, then EOT; *blocks counts them.
bool onlyChecksumBlocks(const QByteArray &sent, int *blocks, QString *why)
{
    *blocks = 0;
    quint8 expected = 1;
    qsizetype i = 0;
    while (i < sent.size() && sent[i] != '\x04') {
        if (sent[i] != '\x01' || i + 132 > sent.size()) {
            *why = QStringLiteral("byte %1 (%2) starts no 128-byte block").arg(i).arg(quint8(sent[i]), 2, 16, QChar(u'0'));
            return false;
        }
        const quint8 number = quint8(sent[i + 1]);
        quint8 sum = 0;
        for (qsizetype k = i + 3; k < i + 131; ++k)
            sum = quint8(sum + quint8(sent[k]));
        if (quint8(sent[i + 2]) != quint8(~number) || sum != quint8(sent[i + 131])) {
            *why = QStringLiteral("block at byte %1: bad number or checksum").arg(i);
            return false;
        }
        // A block sent again keeps its number.
        if (number == expected)
            ++expected;
        else if (number != quint8(expected - 1)) {
            *why = QStringLiteral("block %1 where %2 was due").arg(number).arg(expected);
            return false;
        }
        ++*blocks;
        i += 132;
    }
    if (i >= sent.size()) {
        *why = QStringLiteral("no EOT");
        return false;
    }
    return true;
}

// The transfer questions answered from a script, each one written down.
class ScriptedTransferPrompts : public TransferPrompts
{
public:
    std::optional<SendChoice> chooseSend() override
    {
        asked << QStringLiteral("send");
        return send;
    }
    std::optional<ReceiveChoice> chooseReceive(const QString &folder) override
    {
        asked << QStringLiteral("receive from %1").arg(folder);
        return receive;
    }
    ExistingFileAnswer existingFile(const ExistingFile &file) override
    {
        asked << QStringLiteral("taken %1").arg(file.name);
        return existing;
    }

    std::optional<SendChoice> send;
    std::optional<ReceiveChoice> receive;
    ExistingFileAnswer existing = ExistingFileAnswer::KeepBoth;
    QStringList asked;
};

// The program's side of the line: a real port, the line's traffic recorded
// through a tap, and the transfers fed from the port as the receive road
// feeds them; what they leave is what the panes would show.
struct Terminal
{
    Terminal() : port(link.nearPath()), traffic(port, tapPoint),
                 transfers(traffic, clock, prompts, ask, store, down.path())
    {
        tapPoint.attach(record);
        open = port.setPortOpen(true).ok();
        link.start();
        QObject::connect(&port, &SerialPort::commNotification, [this](int code) {
            if (code == SerialPort::EvReceive)
                shown += transfers.take(port.input());
        });
        QObject::connect(&transfers, &ProtocolTransfers::announced, [this](const QString &line) { lines << line; });
        QObject::connect(&transfers, &ProtocolTransfers::finished, [this](const TransferOutcome &o) { outcomes << o; });
    }
    bool isValid() const { return open && link.isValid(); }
    // Every byte the transfer wrote went out as the transfer's.
    bool allSentAsTransfer(const QString &protocol) const
    {
        if (record.causes.isEmpty())
            return false;
        for (const SendCause &c : record.causes) {
            if (c.source != SendSource::Transfer || c.protocol != protocol)
                return false;
        }
        return true;
    }

    PtyLink link;
    DevicePort port;
    SystemClock clock;
    SessionTapPoint tapPoint;
    RecordingTap record;
    LineTraffic traffic;
    ScriptedPrompts prompts;
    ScriptedTransferPrompts ask;
    TemporaryStore store;
    QTemporaryDir down;
    ProtocolTransfers transfers;
    bool open = false;
    QByteArray shown;
    QStringList lines;
    QList<TransferOutcome> outcomes;
};

} // namespace

class TestProtocolTransfers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        for (const char *tool : {"sz", "rz", "sb", "rb", "sx", "rx"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    // Send with Protocol... to each of lrzsz's receivers.
    void sendWithProtocol_data()
    {
        QTest::addColumn<TransferProtocol>("protocol");
        QTest::addColumn<QStringList>("peer");
        QTest::addColumn<QString>("farName");
        QTest::newRow("ZMODEM to rz") << TransferProtocol::Zmodem << QStringList{"rz", "-q"} << "my file.bin";
        QTest::newRow("YMODEM to rb") << TransferProtocol::Ymodem << QStringList{"rb", "-q"} << "my file.bin";
        QTest::newRow("XMODEM-1K to rx") << TransferProtocol::Xmodem1K << QStringList{"rx", "-q", "-c", "far.bin"}
                                         << "far.bin";
    }
    void sendWithProtocol()
    {
        QFETCH(TransferProtocol, protocol);
        QFETCH(QStringList, peer);
        QFETCH(QString, farName);
        Terminal t;
        QVERIFY(t.isValid());
        QTemporaryDir source, far;
        const QByteArray data = randomBytes(5000, 7);
        const QString path = source.filePath(QStringLiteral("my file.bin"));
        QVERIFY(writeFile(path, data));
        PeerProcess rz(peer, t.link.farEnd(), far.path());
        t.ask.send = SendChoice{{path}, protocol};
        t.transfers.sendWithProtocol();
        QCOMPARE(t.ask.asked, QStringList{"send"});
        QVERIFY(t.transfers.isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY2(t.outcomes.first().ok, qPrintable(t.outcomes.first().reason));
        QVERIFY(rz.waitFinished(10000));
        QCOMPARE(rz.status(), 0);
        const QByteArray got = readAll(far.filePath(farName));
        // XMODEM pads its last block; the others keep the size.
        QCOMPARE(sha256(protocol == TransferProtocol::Xmodem1K ? got.left(data.size()) : got), sha256(data));
        QVERIFY(t.allSentAsTransfer(protocolName(protocol)));
        QCOMPARE(t.lines.size(), 2);
        QVERIFY2(t.lines.first().contains(QLatin1String("send started")), qPrintable(t.lines.first()));
        QVERIFY2(t.lines.last().contains(QLatin1String("send ended")), qPrintable(t.lines.last()));
        QCOMPARE(t.prompts.asked.size(), 0);
        // The record: the start, the file's start and end, the end.
        const QString p = protocolName(protocol);
        QCOMPARE(t.record.reports.filter(QRegularExpression(QStringLiteral("^transfer (start|end)"))),
                 (QStringList{"transfer start " + p, "transfer start " + p + " my file.bin",
                              "transfer end " + p + " my file.bin", "transfer end " + p}));
    }

    // Receive with Protocol... from sz into a folder the user chose, which
    // is kept as the download folder.
    void receiveWithProtocol()
    {
        Terminal t;
        QVERIFY(t.isValid());
        QTemporaryDir source, chosen;
        const QByteArray data = randomBytes(70000, 9);
        QVERIFY(writeFile(source.filePath(QStringLiteral("fw.bin")), data));
        t.ask.receive = ReceiveChoice{chosen.path(), TransferProtocol::Zmodem, QString()};
        t.transfers.receiveWithProtocol();
        QCOMPARE(t.ask.asked, QStringList{"receive from " + t.down.path()});
        PeerProcess sz({"sz", "-q", "fw.bin"}, t.link.farEnd(), source.path());
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY2(t.outcomes.first().ok, qPrintable(t.outcomes.first().reason));
        QCOMPARE(fileSha256(chosen.filePath(QStringLiteral("fw.bin"))), sha256(data));
        QCOMPARE(t.transfers.downloadFolder(), chosen.path());
        QCOMPARE(t.store.store().text(QStringLiteral("Options/DownloadFolder")), chosen.path());
        // The transfer's bytes never reach the panes.
        QVERIFY2(!t.shown.contains("\x18"), t.shown.left(200).toHex().constData());
        QVERIFY(t.allSentAsTransfer(QStringLiteral("ZMODEM")));
    }

    // An XMODEM receive names its file; a taken name asks first.
    void xmodemTakenName_data()
    {
        QTest::addColumn<ExistingFileAnswer>("answer");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QByteArray>("inOld");
        QTest::addColumn<bool>("keptBoth");
        QTest::newRow("overwrite") << ExistingFileAnswer::Overwrite << true << QByteArray() << false;
        QTest::newRow("keep both") << ExistingFileAnswer::KeepBoth << true << QByteArray("OLD") << true;
        QTest::newRow("skip") << ExistingFileAnswer::Skip << false << QByteArray("OLD") << false;
    }
    void xmodemTakenName()
    {
        QFETCH(ExistingFileAnswer, answer);
        QFETCH(bool, starts);
        QFETCH(QByteArray, inOld);
        QFETCH(bool, keptBoth);
        Terminal t;
        QVERIFY(t.isValid());
        QTemporaryDir source;
        const QByteArray data = randomBytes(1024, 3);
        QVERIFY(writeFile(source.filePath(QStringLiteral("in.bin")), data));
        QVERIFY(writeFile(t.down.filePath(QStringLiteral("boot.bin")), "OLD"));
        t.ask.receive = ReceiveChoice{t.down.path(), TransferProtocol::Xmodem, QStringLiteral("boot.bin")};
        t.ask.existing = answer;
        t.transfers.receiveWithProtocol();
        QCOMPARE(t.ask.asked.last(), QStringLiteral("taken boot.bin"));
        QCOMPARE(t.transfers.isBusy(), starts);
        if (!starts) {
            QCOMPARE(readAll(t.down.filePath(QStringLiteral("boot.bin"))), inOld);
            QVERIFY(t.record.causes.isEmpty());
            return;
        }
        PeerProcess sx({"sx", "-q", "in.bin"}, t.link.farEnd(), source.path());
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY2(t.outcomes.first().ok, qPrintable(t.outcomes.first().reason));
        const QString newFile = t.down.filePath(keptBoth ? QStringLiteral("boot (1).bin") : QStringLiteral("boot.bin"));
        QCOMPARE(readAll(newFile).left(data.size()), data);
        if (keptBoth)
            QCOMPARE(readAll(t.down.filePath(QStringLiteral("boot.bin"))), inOld);
    }

    // With Receive Automatically on, a far end's sz starts a receive into
    // the download folder without a question, a taken name is kept beside
    // the old file, and what the far end said before is still shown. Off,
    // nothing starts and the far end's start is shown as it came.
    void autoReceive_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void autoReceive()
    {
        QFETCH(bool, on);
        Terminal t;
        QVERIFY(t.isValid());
        t.transfers.setAutoReceive(on);
        QCOMPARE(t.store.store().text(QStringLiteral("Options/AutoReceive")), on ? QStringLiteral("True") : QStringLiteral("False"));
        QTemporaryDir source;
        const QByteArray data = randomBytes(20000, 5);
        QVERIFY(writeFile(source.filePath(QStringLiteral("log.txt")), data));
        QVERIFY(writeFile(t.down.filePath(QStringLiteral("log.txt")), "OLD"));
        PeerProcess sz({"sh", "-c", "printf 'ready\\n'; exec sz -q log.txt"}, t.link.farEnd(), source.path());
        if (!on) {
            QTRY_VERIFY_WITH_TIMEOUT(t.shown.contains("**\x18" "B00"), 20000);
            QVERIFY(!t.transfers.isBusy());
            QVERIFY(t.outcomes.isEmpty());
            QVERIFY(t.record.causes.isEmpty());
            QVERIFY(!QFileInfo::exists(t.down.filePath(QStringLiteral("log (1).txt"))));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY2(t.outcomes.first().ok, qPrintable(t.outcomes.first().reason));
        QVERIFY(sz.waitFinished(10000));
        QCOMPARE(sz.status(), 0);
        QCOMPARE(t.ask.asked, QStringList());
        QCOMPARE(readAll(t.down.filePath(QStringLiteral("log.txt"))), QByteArray("OLD"));
        QCOMPARE(fileSha256(t.down.filePath(QStringLiteral("log (1).txt"))), sha256(data));
        QVERIFY2(t.shown.contains("ready"), t.shown.constData());
        QVERIFY2(!t.shown.contains("B00"), t.shown.constData());
        QCOMPARE(t.lines.size(), 2);
        QVERIFY2(t.lines.first().startsWith(QLatin1String("[ZMODEM receive started")), qPrintable(t.lines.first()));
        // The setting is read back by a new start; the folder was never chosen.
        ProtocolTransfers again(t.traffic, t.clock, t.prompts, t.ask, t.store, QString());
        again.restore();
        QVERIFY(again.autoReceive());
        QCOMPARE(again.downloadFolder(), QString());
    }

    // Cancel midway: the far end hears the cancel, the transfer ends as
    // cancelled without a message, and the part that arrived is kept with
    // its length, never as the whole file.
    void cancelMidway()
    {
        Terminal t;
        QVERIFY(t.isValid());
        QTemporaryDir source;
        const QByteArray data = randomBytes(4 * 1024 * 1024, 11);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.bin")), data));
        t.ask.receive = ReceiveChoice{t.down.path(), TransferProtocol::Zmodem, QString()};
        bool cancelQueued = false;
        QObject::connect(&t.transfers, &ProtocolTransfers::progressed, [&](const TransferStatus &s) {
            if (!cancelQueued && s.progress.bytes > 0) {
                cancelQueued = true;
                QTimer::singleShot(0, &t.transfers, &ProtocolTransfers::cancel);
            }
        });
        t.transfers.receiveWithProtocol();
        PeerProcess sz({"sz", "-q", "big.bin"}, t.link.farEnd(), source.path());
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY(cancelQueued);
        QVERIFY(!t.outcomes.first().ok);
        QCOMPARE(t.outcomes.first().reason, QStringLiteral("Cancelled"));
        QVERIFY(!t.transfers.isBusy());
        QVERIFY(sz.waitFinished(15000));
        QVERIFY(sz.status() != 0);
        const QByteArray kept = readAll(t.down.filePath(QStringLiteral("big.bin")));
        QVERIFY(kept.size() < data.size());
        QCOMPARE(kept, data.left(kept.size()));
        QCOMPARE(t.record.causes.last().source, SendSource::Transfer);
        QVERIFY(t.lines.last().contains(QLatin1String("stopped: Cancelled")));
        QCOMPARE(t.record.reports.filter(QStringLiteral("transfer ")).last(), QStringLiteral("transfer end ZMODEM  Cancelled"));
        QVERIFY(t.record.reports.contains(QStringLiteral("transfer start ZMODEM big.bin")));
        QCoreApplication::processEvents();
        QCOMPARE(t.prompts.asked.size(), 0);
    }

    // A boot loader that asks for the checksum (NAK) gets 128-byte blocks
    // with the arithmetic checksum, whichever XMODEM the user chose, and the
    // progress moves from nothing to the whole file.
    void xmodemToChecksumReceiver_data()
    {
        QTest::addColumn<TransferProtocol>("protocol");
        QTest::addColumn<QStringList>("peer");
        const QStringList rx = {"rx", "-q", "boot.bin"};
        const QStringList python = {"/usr/bin/python3", QStringLiteral(VELMORA_TEST_SOURCE_DIR "/xmodempeer.py"),
                                    "receive", "checksum", "boot.bin"};
        QTest::newRow("XMODEM to rx") << TransferProtocol::Xmodem << rx;
        QTest::newRow("XMODEM (checksum) to rx") << TransferProtocol::XmodemChecksum << rx;
        QTest::newRow("XMODEM-1K to rx") << TransferProtocol::Xmodem1K << rx;
        QTest::newRow("XMODEM-1K to python3-xmodem") << TransferProtocol::Xmodem1K << python;
    }
    void xmodemToChecksumReceiver()
    {
        QFETCH(TransferProtocol, protocol);
        QFETCH(QStringList, peer);
        Terminal t;
        QVERIFY(t.isValid());
        QTemporaryDir source, far;
        // 26 blocks of 128 bytes (4 of 1024 would give 4096 bytes).
        const QByteArray data = randomBytes(3300, 21);
        const QString path = source.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(path, data));
        QList<qint64> progress;
        QObject::connect(&t.transfers, &ProtocolTransfers::progressed,
                         [&](const TransferStatus &s) { progress << s.progress.bytes; });
        PeerProcess loader(peer, t.link.farEnd(), far.path());
        t.ask.send = SendChoice{{path}, protocol};
        t.transfers.sendWithProtocol();
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY2(t.outcomes.first().ok, qPrintable(t.outcomes.first().reason));
        QVERIFY(loader.waitFinished(10000));
        QCOMPARE(loader.status(), 0);
        const QByteArray got = readAll(far.filePath(QStringLiteral("boot.bin")));
        QCOMPARE(got.size(), 26 * 128);
        QCOMPARE(got.left(data.size()), data);
        QCOMPARE(got.mid(data.size()), QByteArray(26 * 128 - data.size(), '\x1a'));
        int blocks = 0;
        QString why;
        QVERIFY2(onlyChecksumBlocks(sentBytes(t.record), &blocks, &why), qPrintable(why));
        QVERIFY(blocks >= 26);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), data.size());
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    }

    // Cancel during an upload to a checksum receiver: the progress has
    // moved, the loader stops at once, no message, and the terminal shows
    // what the far end says next.
    void xmodemChecksumCancel()
    {
        Terminal t;
        QVERIFY(t.isValid());
        QTemporaryDir source, far;
        const QByteArray data = randomBytes(2 * 1024 * 1024, 23);
        const QString path = source.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(path, data));
        QList<qint64> progress;
        bool cancelQueued = false;
        QObject::connect(&t.transfers, &ProtocolTransfers::progressed, [&](const TransferStatus &s) {
            progress << s.progress.bytes;
            if (!cancelQueued && s.progress.bytes >= 16 * 1024) {
                cancelQueued = true;
                QTimer::singleShot(0, &t.transfers, &ProtocolTransfers::cancel);
            }
        });
        PeerProcess loader({"rx", "-q", "boot.bin"}, t.link.farEnd(), far.path());
        t.ask.send = SendChoice{{path}, TransferProtocol::Xmodem1K};
        t.transfers.sendWithProtocol();
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY(cancelQueued);
        QCOMPARE(t.outcomes.first().reason, QStringLiteral("Cancelled"));
        QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [&](qint64 b) { return b > 0 && b < data.size(); }));
        QVERIFY(loader.waitFinished(5000));
        QVERIFY(loader.status() != 0);
        QVERIFY(!t.transfers.isBusy());
        QVERIFY(t.lines.last().contains(QLatin1String("stopped: Cancelled")));
        // Up to the cancel, every block was a 128-byte one with the checksum.
        const QByteArray sent = sentBytes(t.record);
        const qsizetype cancelAt = sent.indexOf(QByteArray(5, '\x18'));
        QVERIFY(cancelAt > 0);
        int blocks = 0;
        QString why;
        QVERIFY2(onlyChecksumBlocks(sent.left(cancelAt - cancelAt % 132) + '\x04', &blocks, &why), qPrintable(why));
        QVERIFY(blocks >= 16 * 1024 / 128);
        PeerProcess echo({"sh", "-c", "printf 'U-Boot> '"}, t.link.farEnd(), far.path());
        QTRY_VERIFY_WITH_TIMEOUT(t.shown.contains("U-Boot> "), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(t.prompts.asked.size(), 0);
    }

    // A receive onto a full disk stops with one message that names the file
    // and what of it was kept, the far end is cancelled, what was written
    // stays, and the terminal shows what the far end says next.
    void fullDisk_data()
    {
        QTest::addColumn<TransferProtocol>("protocol");
        QTest::addColumn<QStringList>("peer");
        QTest::newRow("ZMODEM from sz") << TransferProtocol::Zmodem << QStringList{"sz", "-q", "big.bin"};
        QTest::newRow("YMODEM from sb") << TransferProtocol::Ymodem << QStringList{"sb", "-q", "-k", "big.bin"};
    }
    void fullDisk()
    {
        QFETCH(TransferProtocol, protocol);
        QFETCH(QStringList, peer);
        // The file to send is written before the disk is made small (where
        // that is a limit on the size of every file this process writes).
        QTemporaryDir source;
        const QByteArray data = randomBytes(512 * 1024, 17);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.bin")), data));
        TinyDisk disk(64);
        QVERIFY(disk.isValid());
        Terminal t;
        QVERIFY(t.isValid());
        QVERIFY(writeFile(disk.path() + QStringLiteral("/old.txt"), "written before"));
        t.ask.receive = ReceiveChoice{disk.path(), protocol, QString()};
        t.transfers.receiveWithProtocol();
        QVERIFY(t.transfers.isBusy());
        PeerProcess sender(peer, t.link.farEnd(), source.path());
        QTRY_VERIFY_WITH_TIMEOUT(!t.outcomes.isEmpty(), 60000);
        QVERIFY(!t.transfers.isBusy());
        const QString why = disk.isTmpfs() ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
        QCOMPARE(t.outcomes.first().reason, QStringLiteral("Cannot write big.bin: %1").arg(why));
        // The far end hears the cancel and gives up at once, not after its timeouts.
        QVERIFY(sender.waitFinished(5000));
        QVERIFY(sender.status() != 0);
        // What arrived is kept, byte for byte, beside what was there.
        const QString file = QDir(disk.path()).filePath(QStringLiteral("big.bin"));
        const QByteArray kept = readAll(file);
        QVERIFY(kept.size() > 0);
        QVERIFY(kept.size() < data.size());
        QCOMPARE(kept, data.left(kept.size()));
        QCOMPARE(readAll(disk.path() + QStringLiteral("/old.txt")), QByteArray("written before"));
        // One message: the file, the reason and what was kept.
        QTRY_COMPARE(t.prompts.messages().size(), 1);
        const QString p = protocolName(protocol);
        QCOMPARE(t.prompts.messages().first().text,
                 QStringLiteral("The %1 receive stopped: Cannot write big.bin: %2. %3 of %4 bytes of big.bin were kept in %5.")
                     .arg(p, why).arg(kept.size()).arg(data.size()).arg(file));
        QVERIFY2(t.lines.last().startsWith(QStringLiteral("[%1 receive stopped: Cannot write big.bin").arg(p)),
                 qPrintable(t.lines.last()));
        QCOMPARE(t.record.reports.filter(QStringLiteral("transfer ")).last(),
                 QStringLiteral("transfer end %1  Cannot write big.bin: %2").arg(p, why));
        // The terminal is the user's again: what the far end sends reaches the panes.
        PeerProcess echo({"sh", "-c", "printf 'prompt> '"}, t.link.farEnd(), source.path());
        QTRY_VERIFY_WITH_TIMEOUT(t.shown.contains("prompt> "), 10000);
        QVERIFY(!t.transfers.isBusy());
        QCOMPARE(t.prompts.messages().size(), 1);
    }

    // A remote port carries a transfer as a device does, 0xFF bytes
    // included: sz on the line ser2net serves, Receive Automatically on.
    void remotePort_data()
    {
        QTest::addColumn<SerialServer::Mode>("mode");
        QTest::newRow("rfc2217://") << SerialServer::Mode::Rfc2217;
        QTest::newRow("socket://") << SerialServer::Mode::Raw;
    }
    void remotePort()
    {
        QFETCH(SerialServer::Mode, mode);
        SerialServer server(mode);
        QVERIFY2(server.isValid(), qPrintable(server.error()));
        SystemClock clock;
        ScriptedWaitBox box;
        TemporaryStore store;
        store.store().setText(QStringLiteral("Ports/Com5"), server.url());
        QVERIFY(store.store().write());
        const std::unique_ptr<SerialPort> port = createSerialComm(clock, box, store);
        QVERIFY(port->setCommPort(5).ok());
        QVERIFY(port->setPortOpen(true).ok());
        SessionTapPoint tapPoint;
        RecordingTap record;
        tapPoint.attach(record);
        LineTraffic traffic(*port, tapPoint);
        ScriptedPrompts prompts;
        ScriptedTransferPrompts ask;
        QTemporaryDir down, source;
        ProtocolTransfers transfers(traffic, clock, prompts, ask, store, down.path());
        QList<TransferOutcome> outcomes;
        QObject::connect(&transfers, &ProtocolTransfers::finished, [&](const TransferOutcome &o) { outcomes << o; });
        QObject::connect(port.get(), &SerialPort::commNotification, [&](int code) {
            if (code == SerialPort::EvReceive)
                (void)transfers.take(port->input());
        });
        transfers.setAutoReceive(true);
        QByteArray data = randomBytes(30000, 13);
        data += QByteArray(300, '\xff');
        QVERIFY(writeFile(source.filePath(QStringLiteral("f.bin")), data));
        // The far end's own opening of the line, blocking as sz expects.
        const QString far = QFileInfo(server.devicePath()).dir().filePath(QStringLiteral("far"));
        const int fd = ::open(QFile::encodeName(far).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        {
            PeerProcess sz({"sz", "-q", "f.bin"}, fd, source.path());
            QTRY_VERIFY_WITH_TIMEOUT(!outcomes.isEmpty(), 60000);
            QVERIFY2(outcomes.first().ok, qPrintable(outcomes.first().reason));
            QVERIFY(sz.waitFinished(10000));
            QCOMPARE(sz.status(), 0);
        }
        ::close(fd);
        QCOMPARE(fileSha256(down.filePath(QStringLiteral("f.bin"))), sha256(data));
        QCOMPARE(record.causes.first().source, SendSource::Transfer);
    }

    // A transfer needs the open port: the user is told, nothing starts.
    void closedPort()
    {
        Terminal t;
        QVERIFY(t.isValid());
        QVERIFY(t.port.setPortOpen(false).ok());
        QTemporaryDir source;
        QVERIFY(writeFile(source.filePath(QStringLiteral("a")), "a"));
        t.ask.send = SendChoice{{source.filePath(QStringLiteral("a"))}, TransferProtocol::Zmodem};
        t.transfers.sendWithProtocol();
        QVERIFY(!t.transfers.isBusy());
        QCOMPARE(t.prompts.messages().size(), 1);
        QCOMPARE(t.prompts.messages().first().text, QStringLiteral("Open the port before a file transfer."));
    }
};

QTEST_GUILESS_MAIN(TestProtocolTransfers)
#include "tst_protocoltransfers.moc"
