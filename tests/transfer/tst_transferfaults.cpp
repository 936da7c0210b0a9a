// A bad line between us and lrzsz: a relay that damages and drops bytes at
// a set rate, both ways, and a line that goes dead for a while. Every
// transfer completes with the right SHA-256; after a cut, ZMODEM sends again
// no more than one window.
#include "peerfiles.h"
#include "peersession.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"
#include "transfer/zmodemreceiver.h"
#include "transfer/zmodemsender.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum class Protocol { Xmodem1K, Ymodem, Zmodem };

// Our side waits less than lrzsz for a damaged block, so that a test of
// many faults stays short; lrzsz keeps its own times (whole seconds).
XymodemOptions quickXymodem(Protocol protocol)
{
    XymodemOptions o;
    o.kind = protocol == Protocol::Ymodem ? XymodemOptions::Kind::Ymodem : XymodemOptions::Kind::Xmodem1K;
    o.charTimeoutMs = 300;
    o.quietMs = 300;
    o.answerTimeoutMs = 3000;
    o.knownSize = -1;
    return o;
}

ZmodemOptions quickZmodem()
{
    ZmodemOptions o;
    o.timeoutMs = 2000;
    return o;
}

} // namespace

Q_DECLARE_METATYPE(Protocol)

class TestTransferFaults : public QObject
{
    Q_OBJECT
private slots:
    void damagedLine_data()
    {
        QTest::addColumn<Protocol>("protocol");
        QTest::addColumn<bool>("weSend");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("oneIn");
        // lrzsz answers a damaged X/YMODEM block after seconds of quiet, so
        // those lines carry fewer bytes; ZMODEM goes on at once.
        QTest::newRow("ZMODEM, we send") << Protocol::Zmodem << true << 1024 * 1024 << 10000u;
        QTest::newRow("ZMODEM, we receive") << Protocol::Zmodem << false << 1024 * 1024 << 10000u;
        QTest::newRow("XMODEM-1K, we send") << Protocol::Xmodem1K << true << 48 * 1024 << 20000u;
        QTest::newRow("XMODEM-1K, we receive") << Protocol::Xmodem1K << false << 48 * 1024 << 20000u;
        QTest::newRow("YMODEM, we send") << Protocol::Ymodem << true << 48 * 1024 << 20000u;
        QTest::newRow("YMODEM, we receive") << Protocol::Ymodem << false << 48 * 1024 << 20000u;
    }
    void damagedLine()
    {
        QFETCH(Protocol, protocol);
        QFETCH(bool, weSend);
        QFETCH(int, size);
        QFETCH(quint32, oneIn);
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(size, 31);
        QVERIFY(writeFile(source.filePath(QStringLiteral("f.bin")), data));
        DiskSource files({source.filePath(QStringLiteral("f.bin"))});
        DownloadFolder folder(target.path());
        PtyLink link;
        // Damage and loss, both ways, at the same rate each.
        link.setFaults({oneIn, oneIn}, {oneIn, oneIn}, 0x5eed + quint32(protocol) * 2 + (weSend ? 1 : 0));
        PeerSession session(link);
        QVERIFY(session.isValid());
        std::unique_ptr<TransferEngine> engine;
        QStringList peer;
        if (protocol == Protocol::Zmodem) {
            if (weSend)
                engine = std::make_unique<ZmodemSender>(session.clock(), files, quickZmodem());
            else
                engine = std::make_unique<ZmodemReceiver>(session.clock(), folder, quickZmodem());
            peer = weSend ? QStringList{"rz", "-q", "-t", "20"} : QStringList{"sz", "-q", "f.bin"};
        } else {
            if (weSend)
                engine = std::make_unique<XymodemSender>(session.clock(), files, quickXymodem(protocol));
            else
                engine = std::make_unique<XymodemReceiver>(session.clock(), folder, quickXymodem(protocol), QStringLiteral("f.bin"));
            if (protocol == Protocol::Ymodem)
                peer = weSend ? QStringList{"rb", "-q"} : QStringList{"sb", "-q", "f.bin"};
            else
                peer = weSend ? QStringList{"rx", "-q", "-c", "f.bin"} : QStringList{"sx", "-q", "-k", "f.bin"};
        }
        PeerProcess process(peer, link.farEnd(), weSend ? target.path() : source.path());
        const PeerRun r = session.run(*engine, &process, 240000);
        const QString what = QStringLiteral("%1; %2 damaged, %3 lost").arg(r.describe()).arg(link.damaged()).arg(link.dropped());
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(what));
        QVERIFY2(link.damaged() + link.dropped() > 0, qPrintable(what));
        const QByteArray got = readAll(target.filePath(QStringLiteral("f.bin")));
        if (protocol == Protocol::Xmodem1K) {
            // XMODEM keeps the padding of its last block.
            QVERIFY2(sha256(got.left(size)) == sha256(data), qPrintable(what));
        } else {
            QCOMPARE(got.size(), qsizetype(size));
            QVERIFY2(sha256(got) == sha256(data), qPrintable(what));
        }
    }

    // The line goes dead both ways for a few seconds half way. rz asks
    // again for the byte where the data stopped, and we send again no more
    // than one window.
    void cut()
    {
        QTemporaryDir source, target;
        const QByteArray data = randomBytes(1024 * 1024, 32);
        QVERIFY(writeFile(source.filePath(QStringLiteral("f.bin")), data));
        DiskSource files({source.filePath(QStringLiteral("f.bin"))});
        PtyLink link;
        link.cutAfter(512 * 1024, 2500);
        PeerSession session(link);
        QVERIFY(session.isValid());
        ZmodemOptions options;
        ZmodemSender engine(session.clock(), files, options);
        PeerProcess peer({"rz", "-q", "-t", "10"}, link.farEnd(), target.path());
        const PeerRun r = session.run(engine, &peer, 60000);
        const QString what = QStringLiteral("%1; %2 bytes lost to the cut, %3 sent again")
                                 .arg(r.describe()).arg(link.lostToCut()).arg(engine.resentBytes());
        QVERIFY2(r.finished && r.outcome.ok, qPrintable(what));
        QVERIFY2(link.lostToCut() > 0, qPrintable(what));
        QCOMPARE(fileSha256(target.filePath(QStringLiteral("f.bin"))), sha256(data));
        QVERIFY2(engine.resentBytes() > 0 && engine.resentBytes() <= options.window, qPrintable(what));
        QVERIFY2(!r.retries.isEmpty() && r.retries.first().startsWith(QStringLiteral("The receiver asked for byte")), qPrintable(what));
    }
};

QTEST_GUILESS_MAIN(TestTransferFaults)
#include "tst_transferfaults.moc"
