// ZMODEM against lrzsz (sz, rz) on a pseudo-terminal line, both ways:
// batches of every size around the block sizes, names with spaces and
// letters beyond ASCII, CRC-16 and CRC-32, every control character escaped,
// 8 KiB subpackets, names that try to leave the download folder, a taken
// name, a remote command refused, a start found in the received bytes,
// partial files resumed both ways, Cancel from each side, a far end that
// falls silent, and a full disk.
#include "peerfiles.h"
#include "peersession.h"
#include "tinydisk.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/zmodemdetector.h"
#include "transfer/zmodemreceiver.h"
#include "transfer/zmodemsender.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Parallel lists: entry i of names goes with entry i of contents, and writeBatch and checkBatch
// also use i to pick the file's modification time, so both lists must stay the same length and in
// the same order.
struct Batch
{
    QStringList names;
    QList<QByteArray> contents;
};

// One file per size from peerSizes(), each named after its size, with a seed taken from the size
// so that no two files share a seed; size 1024, for example, gets seed 1045.
Batch sizesBatch()
{
    Batch b;
    for (qint64 size : peerSizes()) {
        b.names << QStringLiteral("size-%1.bin").arg(size);
        b.contents << randomBytes(size, quint32(size) + 21);
    }
    return b;
}

// Three names that are hard to carry: one with spaces, one with letters beyond ASCII and a check
// mark, and one with no extension. Their contents are 3000, 129 and 1 bytes long.
Batch namesBatch()
{
    return {{QStringLiteral("name with spaces.txt"), QStringLiteral("Grüße, ünïcødé ✓.dat"), QStringLiteral("third")},
            {randomBytes(3000, 4), randomBytes(129, 5), randomBytes(1, 6)}};
}

// Writes each file, then stamps it with the time 1600000000 + i. checkBatch can then tell whether
// the far end kept the sender's date. The paths come back in batch order, ready to hand to a
// DiskSource.
QStringList writeBatch(const QString &folder, const Batch &batch)
{
    QStringList paths;
    for (int i = 0; i < batch.names.size(); ++i) {
        const QString path = QDir(folder).filePath(batch.names[i]);
        writeFile(path, batch.contents[i]);
        // The file is opened again only because QFileDevice::setFileTime works on an open file;
        // the contents are already written.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + i), QFileDevice::FileModificationTime);
        paths << path;
    }
    return paths;
}

// Returns an empty string when every file matches, otherwise a message for the first file that
// fails. The checks run in order: the file exists, its size, its SHA-256, and its date, which must
// equal the one writeBatch gave it, so the third file must carry 1600000002.
QString checkBatch(const QString &folder, const Batch &batch)
{
    for (int i = 0; i < batch.names.size(); ++i) {
        const QString path = QDir(folder).filePath(batch.names[i]);
        if (!QFileInfo::exists(path))
            return QStringLiteral("%1 is missing; the folder has %2").arg(batch.names[i], QDir(folder).entryList(QDir::Files).join(u','));
        if (QFileInfo(path).size() != batch.contents[i].size())
            return QStringLiteral("%1 has %2 bytes").arg(batch.names[i]).arg(QFileInfo(path).size());
        if (fileSha256(path) != sha256(batch.contents[i]))
            return QStringLiteral("%1 differs").arg(batch.names[i]);
        if (QFileInfo(path).lastModified().toSecsSinceEpoch() != 1600000000 + i)
            return QStringLiteral("%1 has another date").arg(batch.names[i]);
    }
    return QString();
}

// Short waits, for the tests that wait for a far end on purpose.
ZmodemOptions impatient()
{
    // With 3 retries of 500 ms, a silent far end makes us give up within seconds. silentFarEnd
    // expects the "3 tries" in the reason text.
    ZmodemOptions o;
    o.timeoutMs = 500;
    o.retries = 3;
    o.startTries = 3;
    return o;
}

} // namespace

class TestZmodemPeers : public QObject
{
    Q_OBJECT
private slots:
    // The whole run stops at once if either sz or rz cannot be found on PATH, rather than every
    // test failing one by one.
    void initTestCase()
    {
        for (const char *tool : {"sz", "rz"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), "lrzsz is not installed");
    }

    // Columns: which batch to send, whether our sender uses CRC-32 or CRC-16, and the rz command
    // line. With -e, rz asks us to escape every control character.
    void sendTo_data()
    {
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<bool>("crc32");
        QTest::addColumn<QStringList>("rz");
        QTest::newRow("every size") << true << true << QStringList{"rz", "-q"};
        QTest::newRow("names") << false << true << QStringList{"rz", "-q"};
        QTest::newRow("every size, CRC-16") << true << false << QStringList{"rz", "-q"};
        QTest::newRow("every size, rz escapes controls") << true << true << QStringList{"rz", "-q", "-e"};
    }
    // We send the batch from disk to rz, which writes into its own folder. The test then checks
    // our outcome, rz's exit status of 0, the file count, each file's bytes and date, and that a
    // clean line needed no data resent.
    void sendTo()
    {
        QFETCH(bool, sizes);
        QFETCH(bool, crc32);
        QFETCH(QStringList, rz);
        const Batch batch = sizes ? sizesBatch() : namesBatch();
        QTemporaryDir source, target;
        DiskSource files(writeBatch(source.path(), batch));
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemOptions options;
        options.crc32 = crc32;
        ZmodemSender engine(session.clock(), files, options);
        // rz runs in the target folder, so the files it receives land there and checkBatch looks
        // there.
        PeerProcess peer(rz, link.farEnd(), target.path());
        // 120000 ms leaves room for the biggest batch at the slowest setting.
        const PeerRun r = session.run(engine, &peer, 120000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QVERIFY2(r.peerFinished && r.peerStatus == 0, qPrintable(r.describe()));
        QCOMPARE(r.outcome.filesCompleted, batch.names.size());
        const QString problem = checkBatch(target.path(), batch);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(engine.resentBytes(), qint64(0));
    }

    // The sz options are -o for CRC-16, -e for escaping controls and -8 for 8 KiB subpackets. The
    // escape column instead makes our receiver ask sz to escape control characters.
    void receiveFrom_data()
    {
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QStringList>("sz");
        QTest::newRow("every size") << true << false << QStringList{"sz", "-q"};
        QTest::newRow("names") << false << false << QStringList{"sz", "-q"};
        QTest::newRow("every size, CRC-16") << true << false << QStringList{"sz", "-q", "-o"};
        QTest::newRow("every size, sz escapes controls") << true << false << QStringList{"sz", "-q", "-e"};
        QTest::newRow("every size, we ask for controls escaped") << true << true << QStringList{"sz", "-q"};
        QTest::newRow("every size, 8 KiB subpackets") << true << false << QStringList{"sz", "-q", "-8"};
    }
    // sz sends the batch, named by hand, out of the source folder. Our receiver writes it through
    // a DownloadFolder over an empty target folder, so no name is ever taken and no question may
    // be asked.
    void receiveFrom()
    {
        QFETCH(bool, sizes);
        QFETCH(bool, escape);
        QFETCH(QStringList, sz);
        const Batch batch = sizes ? sizesBatch() : namesBatch();
        QTemporaryDir source, target;
        writeBatch(source.path(), batch);
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemOptions options;
        options.escapeControls = escape;
        ZmodemReceiver engine(session.clock(), folder, options);
        // The names are added to sz's arguments as paths relative to the source folder, which is
        // the folder sz runs in.
        PeerProcess peer(sz + batch.names, link.farEnd(), source.path());
        const PeerRun r = session.run(engine, &peer, 120000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QVERIFY2(r.peerFinished && r.peerStatus == 0, qPrintable(r.describe()));
        QCOMPARE(r.outcome.filesCompleted, batch.names.size());
        const QString problem = checkBatch(target.path(), batch);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(r.questions, 0);
    }

    // sz -f sends full path names. Run from source/inner, it offers "../x" (which is source/x), an
    // absolute path, and a name holding byte 0x01. Each must end up inside down/inner under its
    // last part only, with the control byte turned into an underscore.
    void hostileNames()
    {
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("source/inner")) && dir.mkpath(QStringLiteral("down/inner")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("source/x")), "parent"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("source/abs")), "absolute"));
        // The literal is split after \x01 so the "b" is not read as a further hex digit; "\x01b"
        // would be the single byte 0x1b.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("source/inner/a\x01" "b")), "control"));
        DownloadFolder folder(dir.filePath(QStringLiteral("down/inner")));
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemReceiver engine(session.clock(), folder, ZmodemOptions());
        PeerProcess peer({"sz", "-q", "-f", "../x", dir.filePath(QStringLiteral("source/abs")), "a\x01" "b"}, link.farEnd(),
                         dir.filePath(QStringLiteral("source/inner")));
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        // QDir::Hidden is included so that a name reduced to a dotfile would still show up in the
        // list; sorting by name makes the comparison exact.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("down/inner"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"a_b", "abs", "x"}));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("down/inner/x"))), QByteArray("parent"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("down/inner/abs"))), QByteArray("absolute"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("down/inner/a_b"))), QByteArray("control"));
        // The parent folder down must stay empty, so "../x" did not get out one level.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("down"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // answer is our reply when a.txt already exists. inOld is what a.txt should hold afterwards,
    // and inNew is what "a (1).txt" should hold, where empty means that file must not exist.
    void takenName_data()
    {
        QTest::addColumn<ExistingFileAnswer>("answer");
        QTest::addColumn<QByteArray>("inOld");
        QTest::addColumn<QByteArray>("inNew");
        QTest::newRow("keep both") << ExistingFileAnswer::KeepBoth << QByteArray("OLD CONTENT") << QByteArray("new");
        QTest::newRow("overwrite") << ExistingFileAnswer::Overwrite << QByteArray("new") << QByteArray();
        QTest::newRow("skip") << ExistingFileAnswer::Skip << QByteArray("OLD CONTENT") << QByteArray();
    }
    // The existing a.txt forces exactly one question. Keep both puts the new file under "a
    // (1).txt", overwrite replaces the old text, and skip leaves the old text and makes no second
    // file.
    void takenName()
    {
        QFETCH(ExistingFileAnswer, answer);
        QFETCH(QByteArray, inOld);
        QFETCH(QByteArray, inNew);
        QTemporaryDir source, target;
        QVERIFY(writeFile(source.filePath(QStringLiteral("a.txt")), "new"));
        QVERIFY(writeFile(target.filePath(QStringLiteral("a.txt")), "OLD CONTENT"));
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        // The session gives this reply when the receiver asks what to do about the taken name.
        session.answer = answer;
        ZmodemReceiver engine(session.clock(), folder, ZmodemOptions());
        PeerProcess peer({"sz", "-q", "a.txt"}, link.farEnd(), source.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QCOMPARE(r.questions, 1);
        QCOMPARE(readAll(target.filePath(QStringLiteral("a.txt"))), inOld);
        QCOMPARE(QFileInfo::exists(target.filePath(QStringLiteral("a (1).txt"))), !inNew.isEmpty());
        if (!inNew.isEmpty())
            QCOMPARE(readAll(target.filePath(QStringLiteral("a (1).txt"))), inNew);
    }

    // sz -c asks the receiver to run a command: it is refused, never run.
    void commandRefused()
    {
        // touch would create the marker if the command were run. The file's absence after the run
        // shows it was not, and the note carries the exact command text.
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("owned"));
        DownloadFolder folder(dir.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemReceiver engine(session.clock(), folder, ZmodemOptions());
        PeerProcess peer({"sz", "-q", "-c", "touch " + marker}, link.farEnd(), dir.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished, qPrintable(r.describe()));
        QCOMPARE(r.outcome.reason, QStringLiteral("Refused to run a command from the far end"));
        QCOMPARE(r.notes, QStringList{QStringLiteral("Refused to run a command from the far end: touch ") + marker});
        QVERIFY(!QFileInfo::exists(marker));
        // sz is expected to exit with an error once its command is turned down.
        QVERIFY2(r.peerFinished && r.peerStatus != 0, qPrintable(r.describe()));
    }

    // The start of a far end's sz, found in the received bytes, hands the
    // line to a receiver, which takes it from there.
    void startFound()
    {
        // The test first plays the terminal: it reads the port, feeds each chunk to the detector
        // until a start is seen, and only then builds a receiver and hands it what was read.
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(100000, 8);
        QVERIFY(writeFile(source.filePath(QStringLiteral("auto.bin")), data));
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        link.start();
        // Before any transfer: the terminal's own reading of the port.
        ZmodemDetector detector;
        QByteArray seen;
        qsizetype startEnd = -1;
        ZmodemDetector::Start found = ZmodemDetector::Start::None;
        // Once a start has been found, the handler stops reading, so later bytes stay in the port
        // for the receiver to read itself.
        auto reading = QObject::connect(&session.port(), &SerialPort::commNotification, [&](int code) {
            if (code != SerialPort::EvReceive || found != ZmodemDetector::Start::None)
                return;
            const QByteArray bytes = session.port().input();
            qsizetype end = -1;
            found = detector.feed(bytes, &end);
            seen += bytes;
            if (found != ZmodemDetector::Start::None)
                startEnd = seen.size() - bytes.size() + end;
        });
        PeerProcess peer({"sz", "-q", "auto.bin"}, link.farEnd(), source.path());
        QVERIFY(QTest::qWaitFor([&] { return found != ZmodemDetector::Start::None; }, 10000));
        QObject::disconnect(reading);
        QCOMPARE(int(found), int(ZmodemDetector::Start::FarSender));
        // sz types "rz\r" ahead of its header, which is how a far shell would start a receiver, so
        // these bytes must come first.
        QVERIFY(seen.startsWith("rz\r"));
        ZmodemReceiver engine(session.clock(), folder, ZmodemOptions());
        session.start(engine, &peer);
        // What came with the start goes to the receiver as it would have.
        QMetaObject::invokeMethod(&session.port(), [&] {}, Qt::QueuedConnection);
        // The receiver is given the start's text and everything the terminal read past the start,
        // as though it had read those bytes from the port itself.
        engine.feed(ZmodemDetector::startText(found) + seen.mid(startEnd));
        PeerSession::waitAll({&session}, 60000);
        const PeerRun r = session.result();
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        // The bytes on disk must equal all 100000 sent, which shows that nothing after the start
        // was lost in the handover.
        QCOMPARE(readAll(target.filePath(QStringLiteral("auto.bin"))), data);
    }

    // A partial file that is the start of the offered one is resumed.
    void resumeHere()
    {
        // The target already holds the first 600000 of 1500000 bytes. The receiver resumes from
        // there without asking, and the started entry reads name, full size, then starting offset.
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(1500000, 9);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.iso")), data));
        QVERIFY(writeFile(target.filePath(QStringLiteral("big.iso")), data.left(600000)));
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemReceiver engine(session.clock(), folder, ZmodemOptions());
        PeerProcess peer({"sz", "-q", "big.iso"}, link.farEnd(), source.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QCOMPARE(r.questions, 0);
        QCOMPARE(r.started, QStringList{QStringLiteral("big.iso 1500000 600000")});
        QCOMPARE(fileSha256(target.filePath(QStringLiteral("big.iso"))), sha256(data));
    }

    // rz -r resumes a file of ours that a crash cut short: the sender is
    // asked for the rest only.
    void resumeThere()
    {
        // The first pass leaves rz's partial file behind, and the second pass asks rz -r to finish
        // it. The same DiskSource serves both passes.
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(2 * 1024 * 1024, 10);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.iso")), data));
        DiskSource files({source.filePath(QStringLiteral("big.iso"))});
        {
            // rz is killed half way: no chance to tidy up.
            PtyLink link;
            PeerSession session(link);
            QVERIFY(session.isValid());
            // impatient() lets our sender give up quickly once rz is gone, so the first pass ends
            // with a failed outcome instead of running into the 60 s limit.
            ZmodemSender engine(session.clock(), files, impatient());
            PeerProcess peer({"rz", "-q"}, link.farEnd(), target.path());
            // Called while the transfer runs; once 1 MiB has been reported, rz is killed with
            // SIGKILL, which it cannot catch.
            session.during = [&](TransferRunner &runner) {
                if (runner.status().progress.bytes >= 1024 * 1024)
                    peer.signal(SIGKILL);
            };
            const PeerRun r = session.run(engine, &peer, 60000);
            QVERIFY2(r.finished && !r.outcome.ok, qPrintable(r.describe()));
        }
        const qint64 partial = QFileInfo(target.filePath(QStringLiteral("big.iso"))).size();
        // The partial file must be more than 64 KiB and less than the whole, and it must be an
        // exact prefix of the data, or the resume would test nothing.
        QVERIFY2(partial > 64 * 1024 && partial < data.size(), qPrintable(QString::number(partial)));
        QCOMPARE(readAll(target.filePath(QStringLiteral("big.iso"))), data.left(partial));
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemSender engine(session.clock(), files, ZmodemOptions());
        PeerProcess peer({"rz", "-q", "-r"}, link.farEnd(), target.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QCOMPARE(fileSha256(target.filePath(QStringLiteral("big.iso"))), sha256(data));
        // rz asks for whole kilobytes again from the start of the last one.
        QCOMPARE(r.started, QStringList{QStringLiteral("big.iso %1 %2").arg(data.size()).arg(partial & ~qint64(1023))});
    }

    // Each row picks our direction and who stops it: either we cancel, or the far tool gets
    // SIGTERM.
    void cancel_data()
    {
        QTest::addColumn<bool>("weSend");
        QTest::addColumn<bool>("weCancel");
        QTest::newRow("we send, we cancel") << true << true;
        QTest::newRow("we send, rz is stopped") << true << false;
        QTest::newRow("we receive, we cancel") << false << true;
        QTest::newRow("we receive, sz is stopped") << false << false;
    }
    // 16 MiB keeps the transfer running well past the 256 KiB point where the stop fires.
    // cancelledAtMs makes that happen only once.
    void cancel()
    {
        QFETCH(bool, weSend);
        QFETCH(bool, weCancel);
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(16 * 1024 * 1024, 11);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.bin")), data));
        DiskSource files({source.filePath(QStringLiteral("big.bin"))});
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        // The engine is held through its TransferEngine base, so both directions share the rest of
        // the test.
        std::unique_ptr<TransferEngine> engine;
        if (weSend)
            engine = std::make_unique<ZmodemSender>(session.clock(), files, ZmodemOptions());
        else
            engine = std::make_unique<ZmodemReceiver>(session.clock(), folder, ZmodemOptions());
        PeerProcess peer(weSend ? QStringList{"rz", "-q"} : QStringList{"sz", "-q", "big.bin"}, link.farEnd(),
                         weSend ? target.path() : source.path());
        QElapsedTimer clock;
        clock.start();
        qint64 cancelledAtMs = -1;
        session.during = [&](TransferRunner &runner) {
            if (cancelledAtMs >= 0 || runner.status().progress.bytes < 256 * 1024)
                return;
            cancelledAtMs = clock.elapsed();
            if (weCancel)
                runner.cancel();
            else
                peer.signal(SIGTERM);
        };
        const PeerRun r = session.run(*engine, &peer, 60000);
        QVERIFY2(r.finished, qPrintable(r.describe()));
        QVERIFY(cancelledAtMs >= 0);
        // Our own cancel and a far end that stops are reported with different reasons.
        QCOMPARE(r.outcome.reason, weCancel ? QStringLiteral("Cancelled") : QStringLiteral("Cancelled by the far end"));
        QVERIFY2(r.peerFinished && r.peerStatus != 0, qPrintable(r.describe()));
        // Our end is done within a second, the far end within a few.
        QVERIFY2(r.seconds * 1000 - cancelledAtMs < (weCancel ? 1500 : 5000), qPrintable(QString::number(r.seconds)));
        // When we receive, the cut-short file is kept and must be an exact prefix of the data.
        if (!weSend) {
            const QByteArray got = readAll(target.filePath(QStringLiteral("big.bin")));
            QVERIFY(got.size() >= 256 * 1024 && got.size() < data.size());
            QCOMPARE(got, data.left(got.size()));
        }
    }

    // The far end falls silent half way: we give up after our tries, and say why.
    void silentFarEnd_data()
    {
        // The reasons quote the 3 tries set in impatient(). Changing that count means changing
        // these texts too.
        QTest::addColumn<bool>("weSend");
        QTest::addColumn<QString>("reason");
        QTest::newRow("we send") << true << "Gave up after 3 tries: No acknowledgement from the receiver";
        QTest::newRow("we receive") << false << "Gave up after 3 tries: No data from the sender";
    }
    void silentFarEnd()
    {
        QFETCH(bool, weSend);
        QFETCH(QString, reason);
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(4 * 1024 * 1024, 12);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.bin")), data));
        DiskSource files({source.filePath(QStringLiteral("big.bin"))});
        DownloadFolder folder(target.path());
        PtyLink link;
        // When we send, the cut is set on the link before the session is built, at 512 KiB.
        if (weSend)
            link.cutAfter(512 * 1024, -1);
        PeerSession session(link);
        QVERIFY(session.isValid());
        std::unique_ptr<TransferEngine> engine;
        if (weSend)
            engine = std::make_unique<ZmodemSender>(session.clock(), files, impatient());
        else
            engine = std::make_unique<ZmodemReceiver>(session.clock(), folder, impatient());
        PeerProcess peer(weSend ? QStringList{"rz", "-q"} : QStringList{"sz", "-q", "big.bin"}, link.farEnd(),
                         weSend ? target.path() : source.path());
        if (!weSend) {
            // Toward us the line dies once some data has come.
            session.during = [&](TransferRunner &runner) {
                if (runner.status().progress.bytes >= 256 * 1024)
                    link.cutNow();
            };
        }
        // The far end hears nothing either; it is not waited for.
        const PeerRun r = session.run(*engine, nullptr, 60000);
        QVERIFY2(r.finished, qPrintable(r.describe()));
        QCOMPARE(r.outcome.reason, reason);
        // Three 500 ms tries should end the run well under 10 seconds. The 60 s limit would show
        // that the tries were not counted.
        QVERIFY2(r.seconds < 10, qPrintable(QString::number(r.seconds)));
        if (!weSend) {
            const QByteArray got = readAll(target.filePath(QStringLiteral("big.bin")));
            QVERIFY(got.size() >= 256 * 1024);
            QCOMPARE(got, data.left(got.size()));
        }
    }

    // A full disk stops the transfer with the reason, and cancels the sender.
    void fullDisk()
    {
        // Written before the disk is made small: where that is a limit on
        // every file this process writes, the source would not fit either.
        QTemporaryDir source;
        // 1 MiB is enough to overflow the small disk, so writing must fail partway through the
        // file.
        const QByteArray data = randomBytes(1024 * 1024, 13);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.bin")), data));
        TinyDisk disk(64);
        QVERIFY(disk.isValid());
        DownloadFolder folder(disk.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemReceiver engine(session.clock(), folder, ZmodemOptions());
        PeerProcess peer({"sz", "-q", "big.bin"}, link.farEnd(), source.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished, qPrintable(r.describe()));
        // On tmpfs the disk runs out of room (ENOSPC). Elsewhere a per-file size limit stops the
        // write, which gives "File too large" instead.
        QCOMPARE(r.outcome.reason, disk.isTmpfs() ? QStringLiteral("Cannot write big.bin: No space left on device")
                                                   : QStringLiteral("Cannot write big.bin: File too large"));
        QVERIFY2(r.peerFinished && r.peerStatus != 0, qPrintable(r.describe()));
        const QByteArray got = readAll(QDir(disk.path()).filePath(QStringLiteral("big.bin")));
        // Whatever did fit before the failure must be a prefix of the data that is not empty.
        QVERIFY(!got.isEmpty());
        QCOMPARE(got, data.left(got.size()));
    }
};

// The test runs with a QCoreApplication, whose event loop drives the port signals and qWaitFor.
// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestZmodemPeers)
#include "tst_zmodempeers.moc"
