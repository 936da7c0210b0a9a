// XMODEM against two other implementations on a pseudo-terminal line:
// lrzsz (sx, rx) and python3-xmodem, both ways, with the checksum, CRC-16
// and 1K blocks, every size around the block sizes; Cancel from each side.
#include "memoryfiles.h"
#include "peerfiles.h"
#include "peersession.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using Kind = XymodemOptions::Kind;

namespace {

// The Python peer script, found through the test source folder that the build defines.
const QString pythonPeer = QStringLiteral(VELMORA_TEST_SOURCE_DIR "/xmodempeer.py");

// One transfer of one size, with everything it needs.
struct Job
{
    qint64 size = 0;
    QByteArray data;
    // Each job has its own temporary folder, which holds in.bin and out.bin; the peer runs in it.
    QTemporaryDir dir;
    // The pseudo-terminal pair: our session uses one side and the peer runs on farEnd().
    PtyLink link;
    std::unique_ptr<PeerSession> session;
    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<DiskSource> source;
    std::unique_ptr<DownloadFolder> folder;
    // Members are destroyed in reverse order of declaration, so the engine goes before source and
    // folder, and the session before link and dir.
    std::unique_ptr<TransferEngine> engine;
    // Filled in by runAll from the session's result once the shared wait is over.
    PeerRun run;

    QString path(const QString &name) const { return dir.filePath(name); }
};

// Turns a row's peer text into an argument list. "python receive crc" becomes /usr/bin/python3,
// the peer script, receive, crc and the file. "rx -c" becomes rx, -q, -c and the file, with -q
// placed right after the tool's name.
QStringList peerCommand(const QString &commandLine, const QString &file)
{
    QStringList command = commandLine.split(u' ', Qt::SkipEmptyParts);
    if (command.first() == u"python")
        command = QStringList{QStringLiteral("/usr/bin/python3"), pythonPeer} + command.mid(1);
    else
        command.insert(1, QStringLiteral("-q"));
    return command << file;
}

// Runs one job per size side by side; the lrzsz receivers wait a second
// after each EOT, and those seconds overlap.
void runAll(std::vector<std::unique_ptr<Job>> &jobs, int timeoutMs)
{
    // Every job is started before any wait, so all sizes of a row run at once under one timeout.
    QList<PeerSession *> sessions;
    for (auto &job : jobs) {
        sessions << job->session.get();
        job->link.start();
        job->session->start(*job->engine, job->peer.get());
    }
    // A single wait covers all sessions; each result is read afterwards, whatever state its
    // session reached.
    PeerSession::waitAll(sessions, timeoutMs);
    for (auto &job : jobs)
        job->run = job->session->result();
}

// knownSize −1 is the value receiveFrom passes when the row gives no size; otherwise it passes the
// real size.
XymodemOptions options(Kind kind, bool checksum, qint64 knownSize = -1)
{
    XymodemOptions o;
    o.kind = kind;
    o.checksum = checksum;
    o.knownSize = knownSize;
    return o;
}

} // namespace

class TestXmodemPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both lrzsz tools must be on the PATH, and python3 must be able to import the xmodem
        // module, before any row runs.
        for (const char *tool : {"sx", "rx"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), "lrzsz is not installed");
        QVERIFY2(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xmodem")}) == 0,
                 "python3-xmodem is not installed");
    }

    // We send; the peer receives into a file, padding and all.
    void sendTo_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QList<qint64>>("sizes");
        // "rx -c" asks for CRC-16 and plain "rx" for the checksum. Our sender keeps its checksum
        // flag false and follows the kind of start request the peer sends.
        QTest::newRow("rx, CRC-16") << Kind::Xmodem << "rx -c" << peerSizes();
        QTest::newRow("rx, checksum") << Kind::Xmodem << "rx" << fewSizes();
        QTest::newRow("rx, 1K") << Kind::Xmodem1K << "rx -c" << peerSizes();
        // python3-xmodem cannot receive an empty file: it takes no EOT before a block.
        QTest::newRow("python3-xmodem, CRC-16") << Kind::Xmodem << "python receive crc" << peerSizes().mid(1);
        QTest::newRow("python3-xmodem, checksum") << Kind::Xmodem1K << "python receive checksum" << fewSizes();
    }
    void sendTo()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, peer);
        QFETCH(QList<qint64>, sizes);
        std::vector<std::unique_ptr<Job>> jobs;
        for (qint64 size : sizes) {
            auto job = std::make_unique<Job>();
            job->size = size;
            // The seed depends on the size and differs from receiveFrom's size + 2, so no two jobs
            // carry the same bytes.
            job->data = randomBytes(size, quint32(size) + 1);
            QVERIFY(writeFile(job->path(QStringLiteral("in.bin")), job->data));
            QVERIFY(job->link.isValid());
            job->session = std::make_unique<PeerSession>(job->link);
            QVERIFY(job->session->isValid());
            job->source = std::make_unique<DiskSource>(QStringList{job->path(QStringLiteral("in.bin"))});
            job->engine = std::make_unique<XymodemSender>(job->session->clock(), *job->source, options(kind, false));
            // The peer writes out.bin in the job's folder, where the checks below read it.
            job->peer = std::make_unique<PeerProcess>(peerCommand(peer, QStringLiteral("out.bin")), job->link.farEnd(), job->dir.path());
            QVERIFY(job->peer->started());
            jobs.push_back(std::move(job));
        }
        // Three minutes for all the sizes together.
        runAll(jobs, 180000);
        for (auto &job : jobs) {
            const QString what = QStringLiteral("%1 bytes: %2").arg(job->size).arg(job->run.describe());
            // Both ends must finish: our engine with a good outcome and the peer with exit status
            // 0.
            QVERIFY2(job->run.finished && job->run.outcome.ok, qPrintable(what));
            QVERIFY2(job->run.peerFinished && job->run.peerStatus == 0, qPrintable(what));
            // XMODEM sends no size: the file comes with its last block's SUB padding.
            const QByteArray got = readAll(job->path(QStringLiteral("out.bin")));
            QVERIFY2(sha256(got.left(job->size)) == sha256(job->data), qPrintable(what));
            const QByteArray padding = got.mid(job->size);
            QVERIFY2(padding == QByteArray(padding.size(), '\x1a'), qPrintable(what));
            // The padding stays under one block, so a data size that fills its last block leaves
            // none.
            QVERIFY2(padding.size() < (kind == Kind::Xmodem1K ? 1024 : 128), qPrintable(what));
        }
    }

    // The peer sends; we receive with the size the user gave, so the file
    // is exact, or without it, padding and all.
    void receiveFrom_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("checksum");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("sizeGiven");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::newRow("sx") << Kind::Xmodem << false << "sx" << true << peerSizes();
        QTest::newRow("sx, we ask for the checksum") << Kind::Xmodem << true << "sx" << true << peerSizes();
        QTest::newRow("sx -k (1K)") << Kind::Xmodem1K << false << "sx -k" << true << peerSizes();
        QTest::newRow("sx, no size given") << Kind::Xmodem << false << "sx" << false << fewSizes();
        QTest::newRow("python3-xmodem") << Kind::Xmodem << false << "python send xmodem" << true << peerSizes();
        QTest::newRow("python3-xmodem 1K") << Kind::Xmodem1K << false << "python send xmodem1k" << true << fewSizes();
        QTest::newRow("python3-xmodem, checksum") << Kind::Xmodem << true << "python send xmodem" << true << fewSizes();
    }
    void receiveFrom()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, checksum);
        QFETCH(QString, peer);
        QFETCH(bool, sizeGiven);
        QFETCH(QList<qint64>, sizes);
        std::vector<std::unique_ptr<Job>> jobs;
        for (qint64 size : sizes) {
            auto job = std::make_unique<Job>();
            job->size = size;
            job->data = randomBytes(size, quint32(size) + 2);
            QVERIFY(writeFile(job->path(QStringLiteral("in.bin")), job->data));
            job->session = std::make_unique<PeerSession>(job->link);
            QVERIFY(job->session->isValid());
            // Files land in the job's folder under the name out.bin given to the receiver.
            job->folder = std::make_unique<DownloadFolder>(job->dir.path());
            job->engine = std::make_unique<XymodemReceiver>(job->session->clock(), *job->folder,
                                                           options(kind, checksum, sizeGiven ? size : -1),
                                                           QStringLiteral("out.bin"));
            job->peer = std::make_unique<PeerProcess>(peerCommand(peer, QStringLiteral("in.bin")), job->link.farEnd(), job->dir.path());
            QVERIFY(job->peer->started());
            jobs.push_back(std::move(job));
        }
        runAll(jobs, 180000);
        for (auto &job : jobs) {
            const QString what = QStringLiteral("%1 bytes: %2").arg(job->size).arg(job->run.describe());
            QVERIFY2(job->run.finished && job->run.outcome.ok, qPrintable(what));
            QVERIFY2(job->run.peerFinished && job->run.peerStatus == 0, qPrintable(what));
            const QByteArray got = readAll(job->path(QStringLiteral("out.bin")));
            if (sizeGiven) {
                // With the size given, the received file must match exactly, with no trailing SUB
                // bytes.
                QVERIFY2(sha256(got) == sha256(job->data), qPrintable(what));
            } else {
                QVERIFY2(sha256(got.left(job->size)) == sha256(job->data), qPrintable(what));
                // Without a size, everything past the data must be SUB bytes.
                QVERIFY2(got.mid(job->size) == QByteArray(got.size() - job->size, '\x1a'), qPrintable(what));
            }
            // Each job must report exactly one file ended.
            QCOMPARE(job->run.ended.size(), 1);
        }
    }

    // Cancel from either side ends both ends within moments.
    void cancel_data()
    {
        QTest::addColumn<bool>("weSend");
        QTest::addColumn<bool>("weCancel");
        QTest::newRow("we send, we cancel") << true << true;
        QTest::newRow("we send, rx is stopped") << true << false;
        QTest::newRow("we receive, we cancel") << false << true;
        QTest::newRow("we receive, sx is stopped") << false << false;
    }
    void cancel()
    {
        QFETCH(bool, weSend);
        QFETCH(bool, weCancel);
        Job job;
        // 4 MiB, so the transfer is far from done when the cancel fires at 64 KiB.
        job.data = randomBytes(4 * 1024 * 1024, 5);
        QVERIFY(writeFile(job.path(QStringLiteral("in.bin")), job.data));
        job.link.start();
        PeerSession session(job.link);
        QVERIFY(session.isValid());
        DiskSource source({job.path(QStringLiteral("in.bin"))});
        DownloadFolder folder(job.dir.path());
        std::unique_ptr<TransferEngine> engine;
        if (weSend)
            engine = std::make_unique<XymodemSender>(session.clock(), source, options(Kind::Xmodem1K, false));
        else
            engine = std::make_unique<XymodemReceiver>(session.clock(), folder, options(Kind::Xmodem1K, false), QStringLiteral("out.bin"));
        // Our sender runs against rx -c, which writes far.bin. Our receiver runs against sx -k,
        // which sends 1K blocks.
        PeerProcess peer(weSend ? QStringList{"rx", "-q", "-c", "far.bin"} : QStringList{"sx", "-q", "-k", "in.bin"},
                         job.link.farEnd(), job.dir.path());
        qint64 cancelledAtMs = -1;
        QElapsedTimer clock;
        clock.start();
        // The session calls this while the run goes on. It acts only once, the first time 64 KiB
        // have moved, and records that moment from the local timer.
        session.during = [&](TransferRunner &runner) {
            if (cancelledAtMs >= 0 || runner.status().progress.bytes < 64 * 1024)
                return;
            cancelledAtMs = clock.elapsed();
            // Either our runner cancels, expecting "Cancelled", or the peer gets SIGTERM and our
            // side must end with "Cancelled by the far end".
            if (weCancel)
                runner.cancel();
            else
                peer.signal(SIGTERM);
        };
        // Thirty seconds for the whole run.
        const PeerRun r = session.run(*engine, &peer, 30000);
        QVERIFY2(r.finished, qPrintable(r.describe()));
        QVERIFY(cancelledAtMs >= 0);
        QCOMPARE(r.outcome.reason, weCancel ? QStringLiteral("Cancelled") : QStringLiteral("Cancelled by the far end"));
        // In every row the peer must exit with a non-zero status.
        QVERIFY2(r.peerFinished && r.peerStatus != 0, qPrintable(r.describe()));
        // Both ends stop within a few seconds of the cancel.
        QVERIFY2(r.seconds * 1000 - cancelledAtMs < 5000, qPrintable(QString::number(r.seconds)));
        if (!weSend) {
            const QByteArray got = readAll(job.path(QStringLiteral("out.bin")));
            // The received data must be a prefix of the source: at least the 64 KiB seen before
            // the cancel, and short of the whole file.
            QVERIFY(got.size() >= 64 * 1024 && got.size() < job.data.size());
            QCOMPARE(got, job.data.left(got.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestXmodemPeers)
#include "tst_xmodempeers.moc"
