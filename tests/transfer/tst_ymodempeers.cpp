// YMODEM and YMODEM-G against lrzsz (sb, rb) on a pseudo-terminal line:
// batches of every size around the block sizes, names with spaces and
// letters beyond ASCII, names that try to leave the download folder, a name
// that is taken, and Cancel from each side. (lrzsz cannot receive
// YMODEM-G, so YMODEM-G is tried with us receiving.)
#include "peerfiles.h"
#include "peersession.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using Kind = XymodemOptions::Kind;
// Registering Kind as a metatype lets QTest::addColumn<Kind> and QFETCH carry it as a data column
// in receiveFrom_data.
Q_DECLARE_METATYPE(XymodemOptions::Kind)

namespace {

// Only kind differs from a default XymodemOptions, so every engine here otherwise runs with
// default settings.
XymodemOptions options(Kind kind)
{
    XymodemOptions o;
    o.kind = kind;
    return o;
}

// names[i] and contents[i] describe the same file, so both lists must stay the same length;
// writeBatch and checkBatch index contents by the position in names.
struct Batch
{
    QStringList names;
    QList<QByteArray> contents;
};

// One file per entry of peerSizes(), named after its size so a failed check names the size at
// fault. randomBytes gets size + 11 as its second argument, e.g. 139 for a 128-byte file.
Batch sizesBatch()
{
    Batch b;
    for (qint64 size : peerSizes()) {
        b.names << QStringLiteral("size-%1.bin").arg(size);
        b.contents << randomBytes(size, quint32(size) + 11);
    }
    return b;
}

Batch namesBatch()
{
    // A name with spaces, one with letters beyond ASCII, and one with no extension, paired with
    // 3000, 129 and 1 bytes.
    return {{QStringLiteral("name with spaces.txt"), QStringLiteral("Grüße, ünïcødé ✓.dat"), QStringLiteral("third")},
            {randomBytes(3000, 1), randomBytes(129, 2), randomBytes(1, 3)}};
}

// Writes the batch into folder; returns the paths.
QStringList writeBatch(const QString &folder, const Batch &batch)
{
    QStringList paths;
    for (int i = 0; i < batch.names.size(); ++i) {
        const QString path = QDir(folder).filePath(batch.names[i]);
        writeFile(path, batch.contents[i]);
        // A known date, to see it kept.
        QFile f(path);
        // setFileTime works on an open file, hence the open. File i gets 1600000000 + i seconds,
        // which checkBatch expects back when dates is true.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + i), QFileDevice::FileModificationTime);
        paths << path;
    }
    return paths;
}

// Every file of the batch in folder, whole, under its name, with its size.
QString checkBatch(const QString &folder, const Batch &batch, bool dates)
{
    // Checks run in order of existence, size, hash, then date, and the first failure returns its
    // message; an empty string means every file passed.
    for (int i = 0; i < batch.names.size(); ++i) {
        const QString path = QDir(folder).filePath(batch.names[i]);
        if (!QFileInfo::exists(path))
            return QStringLiteral("%1 is missing; the folder has %2").arg(batch.names[i], QDir(folder).entryList(QDir::Files).join(u','));
        if (QFileInfo(path).size() != batch.contents[i].size())
            return QStringLiteral("%1 has %2 bytes").arg(batch.names[i]).arg(QFileInfo(path).size());
        if (fileSha256(path) != sha256(batch.contents[i]))
            return QStringLiteral("%1 differs").arg(batch.names[i]);
        // Both callers pass true, so each peer run must also keep the sender's modification time.
        if (dates && QFileInfo(path).lastModified().toSecsSinceEpoch() != 1600000000 + i)
            return QStringLiteral("%1 has another date").arg(batch.names[i]);
    }
    return QString();
}

} // namespace

class TestYmodemPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Fails the whole run up front if either lrzsz tool is not on the path, instead of each
        // test failing on its own.
        for (const char *tool : {"sb", "rb"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), "lrzsz is not installed");
    }

    void sendTo_data()
    {
        QTest::addColumn<bool>("sizes");
        QTest::newRow("every size") << true;
        QTest::newRow("names") << false;
    }
    // We send with XymodemSender, and rb, given target.path(), receives the batch there.
    void sendTo()
    {
        QFETCH(bool, sizes);
        const Batch batch = sizes ? sizesBatch() : namesBatch();
        QTemporaryDir source, target;
        DiskSource files(writeBatch(source.path(), batch));
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        XymodemSender engine(session.clock(), files, options(Kind::Ymodem));
        PeerProcess peer({"rb", "-q"}, link.farEnd(), target.path());
        // The limit is larger than the single-file tests' 60000, since the size batch holds many
        // files.
        const PeerRun r = session.run(engine, &peer, 240000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        // Both sides must agree it worked: our outcome is ok and the peer exited with status 0.
        QVERIFY2(r.peerFinished && r.peerStatus == 0, qPrintable(r.describe()));
        QCOMPARE(r.outcome.filesCompleted, batch.names.size());
        const QString problem = checkBatch(target.path(), batch, true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void receiveFrom_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<QStringList>("sb");
        const QStringList sb{"sb", "-q"};
        QTest::newRow("YMODEM, every size") << Kind::Ymodem << true << sb;
        QTest::newRow("YMODEM, names") << Kind::Ymodem << false << sb;
        // The "-k" row makes sb use 1K blocks, as its name says, so the receiver sees both block
        // sizes across rows.
        QTest::newRow("YMODEM, 1K blocks, every size") << Kind::Ymodem << true << sb + QStringList{"-k"};
        QTest::newRow("YMODEM-G, every size") << Kind::YmodemG << true << sb;
        QTest::newRow("YMODEM-G, names") << Kind::YmodemG << false << sb;
    }
    void receiveFrom()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, sizes);
        QFETCH(QStringList, sb);
        const Batch batch = sizes ? sizesBatch() : namesBatch();
        QTemporaryDir source, target;
        const QStringList paths = writeBatch(source.path(), batch);
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        XymodemReceiver engine(session.clock(), folder, options(kind));
        QStringList command = sb;
        // Each name becomes its own argument to sb, so names with spaces need no quoting; they are
        // relative to source.path(), given to the peer.
        for (const QString &name : batch.names)
            command << name;
        PeerProcess peer(command, link.farEnd(), source.path());
        const PeerRun r = session.run(engine, &peer, 240000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QVERIFY2(r.peerFinished && r.peerStatus == 0, qPrintable(r.describe()));
        QCOMPARE(r.outcome.filesCompleted, batch.names.size());
        const QString problem = checkBatch(target.path(), batch, true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Target starts empty, so no existing-file question may be asked.
        QCOMPARE(r.questions, 0);
    }

    // Names that try to leave the download folder arrive as plain names in it.
    void hostileNames()
    {
        QTemporaryDir root;
        QDir dir(root.path());
        // Creating down/inner gives it a parent, down, which is checked at the end to be sure
        // "../x" did not land there.
        QVERIFY(dir.mkpath(QStringLiteral("source/inner")) && dir.mkpath(QStringLiteral("down/inner")));
        // sb -f sends each path as given: "../x" from source/inner, an
        // absolute path, and a name with a control character.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("source/x")), "parent"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("source/abs")), "absolute"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("source/inner/a\x01" "b")), "control"));
        DownloadFolder folder(dir.filePath(QStringLiteral("down/inner")));
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        XymodemReceiver engine(session.clock(), folder, options(Kind::Ymodem));
        // From source/inner, "../x" reaches source/x. As the expected listing shows, each file
        // must arrive under its last path component only, with the control byte turned into "_".
        PeerProcess peer({"sb", "-q", "-f", "../x", dir.filePath(QStringLiteral("source/abs")), "a\x01" "b"}, link.farEnd(),
                         dir.filePath(QStringLiteral("source/inner")));
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        // QDir::Hidden also counts any dot-file a name might turn into; sorting by name lets the
        // list compare to a fixed one.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("down/inner"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"a_b", "abs", "x"}));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("down/inner/x"))), QByteArray("parent"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("down/inner/abs"))), QByteArray("absolute"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("down/inner/a_b"))), QByteArray("control"));
        // Nothing outside it.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("down"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A taken name is put to the owner; keeping both gives the new file a new name.
    void takenName()
    {
        QTemporaryDir source, target;
        QVERIFY(writeFile(source.filePath(QStringLiteral("a.txt")), "new"));
        QVERIFY(writeFile(target.filePath(QStringLiteral("a.txt")), "old"));
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        // KeepBoth is the answer given when the receiver asks about a.txt; r.questions counts how
        // many times it asked.
        session.answer = ExistingFileAnswer::KeepBoth;
        XymodemReceiver engine(session.clock(), folder, options(Kind::Ymodem));
        PeerProcess peer({"sb", "-q", "a.txt"}, link.farEnd(), source.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(r.describe()));
        QCOMPARE(r.questions, 1);
        QCOMPARE(readAll(target.filePath(QStringLiteral("a.txt"))), QByteArray("old"));
        // The kept new file gets " (1)" before its extension, and the old a.txt stays unchanged.
        QCOMPARE(readAll(target.filePath(QStringLiteral("a (1).txt"))), QByteArray("new"));
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("weSend");
        QTest::addColumn<bool>("weCancel");
        QTest::newRow("we send, we cancel") << true << true;
        QTest::newRow("we send, rb is stopped") << true << false;
        QTest::newRow("we receive, we cancel") << false << true;
        QTest::newRow("we receive, sb is stopped") << false << false;
    }
    void cancel()
    {
        QFETCH(bool, weSend);
        QFETCH(bool, weCancel);
        QTemporaryDir source, target;
        // Four MiB is much more than the 64 KiB trigger, so the transfer is still running when one
        // side stops.
        const QByteArray data = randomBytes(4 * 1024 * 1024, 7);
        QVERIFY(writeFile(source.filePath(QStringLiteral("big.bin")), data));
        DiskSource files({source.filePath(QStringLiteral("big.bin"))});
        DownloadFolder folder(target.path());
        PtyLink link;
        PeerSession session(link);
        QVERIFY(session.isValid());
        // Holding either engine through TransferEngine lets one session.run serve both directions.
        std::unique_ptr<TransferEngine> engine;
        if (weSend)
            engine = std::make_unique<XymodemSender>(session.clock(), files, options(Kind::Ymodem));
        else
            engine = std::make_unique<XymodemReceiver>(session.clock(), folder, options(Kind::Ymodem));
        // rb writes into target, and sb reads big.bin from source, matching where DiskSource and
        // DownloadFolder point.
        PeerProcess peer(weSend ? QStringList{"rb", "-q"} : QStringList{"sb", "-q", "big.bin"}, link.farEnd(),
                         weSend ? target.path() : source.path());
        QElapsedTimer clock;
        clock.start();
        qint64 cancelledAtMs = -1;
        // during is called while the run goes on; the cancelledAtMs check makes the stop happen
        // once, on the first call after 64 KiB have moved.
        session.during = [&](TransferRunner &runner) {
            if (cancelledAtMs >= 0 || runner.status().progress.bytes < 64 * 1024)
                return;
            cancelledAtMs = clock.elapsed();
            // Cancelling ourselves should give the reason "Cancelled"; SIGTERM to the peer should
            // be seen as "Cancelled by the far end".
            if (weCancel)
                runner.cancel();
            else
                peer.signal(SIGTERM);
        };
        const PeerRun r = session.run(*engine, &peer, 60000);
        QVERIFY2(r.finished, qPrintable(r.describe()));
        QVERIFY(cancelledAtMs >= 0);
        QCOMPARE(r.outcome.reason, weCancel ? QStringLiteral("Cancelled") : QStringLiteral("Cancelled by the far end"));
        // Either way the peer must end with a non-zero status.
        QVERIFY2(r.peerFinished && r.peerStatus != 0, qPrintable(r.describe()));
        // The run must end less than 5000 ms after the stop. clock started before the run, so
        // cancelledAtMs slightly overstates the time into the run, and the check is a little
        // looser than it looks.
        QVERIFY2(r.seconds * 1000 - cancelledAtMs < 5000, qPrintable(QString::number(r.seconds)));
        // When receiving, the partial file must stay: at least 64 KiB, shorter than the whole, and
        // equal to the start of data.
        if (!weSend) {
            const QByteArray got = readAll(target.filePath(QStringLiteral("big.bin")));
            QVERIFY(got.size() >= 64 * 1024 && got.size() < data.size());
            QCOMPARE(got, data.left(got.size()));
        }
    }
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestYmodemPeers)
#include "tst_ymodempeers.moc"
