// The file transfer protocols on an unpaced pseudo-terminal line: ours
// against lrzsz each way, and lrzsz against lrzsz over the same kind of
// line in the same run. Reports the payload rate and the processor time
// per megabyte of each end (ours: the thread that runs the engine).
//
//   bench_transfers [megabytes] [runs]      (default 8 MB, 3 runs; median)
#include "peerfiles.h"
#include "peersession.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"
#include "transfer/zmodemreceiver.h"
#include "transfer/zmodemsender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Protocol
{
    const char *name;
    QStringList send;      // lrzsz's sender (the file is added)
    QStringList receive;   // lrzsz's receiver (XMODEM: the file is added)
    int kind;              // -1 ZMODEM, else XymodemOptions::Kind
};

struct Figures
{
    double seconds = 0;
    double ourCpu = 0;
    double peerCpu = 0;
    bool ok = false;
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

std::unique_ptr<TransferEngine> engineFor(const Protocol &p, bool send, Clock &clock, OutgoingFiles &files, ReceiveFolder &folder)
{
    if (p.kind < 0) {
        if (send)
            return std::make_unique<ZmodemSender>(clock, files, ZmodemOptions());
        return std::make_unique<ZmodemReceiver>(clock, folder, ZmodemOptions());
    }
    XymodemOptions o;
    o.kind = XymodemOptions::Kind(p.kind);
    if (send)
        return std::make_unique<XymodemSender>(clock, files, o);
    return std::make_unique<XymodemReceiver>(clock, folder, o, QStringLiteral("out.bin"));
}

// Ours sending (or receiving) against lrzsz.
Figures ours(const Protocol &p, bool send, const QString &data)
{
    QTemporaryDir dir;
    DiskSource files({data});
    DownloadFolder folder(dir.path());
    PtyLink link;
    PeerSession session(link);
    auto engine = engineFor(p, send, session.clock(), files, folder);
    QStringList command = send ? p.receive : p.send;
    if (send && p.kind >= 0 && p.kind < 2)
        command << QStringLiteral("out.bin");
    if (!send)
        command << data;
    PeerProcess peer(command, link.farEnd(), dir.path());
    const PeerRun r = session.run(*engine, &peer, 600000);
    return {r.seconds, r.cpuSeconds, peer.cpuSeconds(), r.outcome.ok && r.peerStatus == 0};
}

// lrzsz against lrzsz over the same kind of line.
Figures theirs(const Protocol &p, const QString &data)
{
    QTemporaryDir dir;
    PtyLink link;
    link.start();
    QStringList receive = p.receive;
    if (p.kind >= 0 && p.kind < 2)
        receive << QStringLiteral("out.bin");
    QElapsedTimer clock;
    clock.start();
    PeerProcess receiver(receive, link.farEnd(), dir.path());
    PeerProcess sender(p.send + QStringList{data}, link.nearSlave(), dir.path());
    const bool done = sender.waitFinished(600000) && receiver.waitFinished(600000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return {seconds, 0, sender.cpuSeconds() + receiver.cpuSeconds(), done && sender.status() == 0 && receiver.status() == 0};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 8;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.bin"));
    writeFile(data, randomBytes(qint64(megabytes) * 1024 * 1024, 99));
    const double mb = megabytes * 1024.0 * 1024.0 / 1e6;

    const QList<Protocol> protocols = {
        {"XMODEM", {"sx", "-q"}, {"rx", "-q", "-c"}, int(XymodemOptions::Kind::Xmodem)},
        {"XMODEM-1K", {"sx", "-q", "-k"}, {"rx", "-q", "-c"}, int(XymodemOptions::Kind::Xmodem1K)},
        // sb sends 1K blocks with -k, as we do.
        {"YMODEM", {"sb", "-q", "-k"}, {"rb", "-q"}, int(XymodemOptions::Kind::Ymodem)},
        {"ZMODEM", {"sz", "-q"}, {"rz", "-q"}, -1},
    };
    std::printf("%d MB of random bytes, median of %d runs; MB = 10^6 bytes\n", megabytes, runs);
    std::printf("| Protocol | Ends | MB/s | CPU s/MB, ours | CPU s/MB, lrzsz |\n|---|---|---|---|---|\n");
    for (const Protocol &p : protocols) {
        for (int way = 0; way < 3; ++way) {
            QList<double> rate, ourCpu, peerCpu;
            int failures = 0;
            for (int i = 0; i < runs; ++i) {
                const Figures f = way == 0 ? ours(p, true, data) : way == 1 ? ours(p, false, data) : theirs(p, data);
                if (!f.ok) {
                    ++failures;
                    continue;
                }
                rate << mb / f.seconds;
                ourCpu << f.ourCpu / mb;
                peerCpu << f.peerCpu / mb;
            }
            const char *ends = way == 0 ? "we send, lrzsz receives" : way == 1 ? "lrzsz sends, we receive" : "lrzsz to lrzsz";
            std::printf("| %s | %s | %.1f | %s | %.4f |%s\n", p.name, ends, median(rate),
                        way == 2 ? "—" : qPrintable(QString::number(median(ourCpu), 'f', 4)), median(peerCpu),
                        failures ? qPrintable(QStringLiteral(" (%1 runs failed)").arg(failures)) : "");
            std::fflush(stdout);
        }
    }
    return 0;
}
