// The file transfer protocols on a pseudo-terminal line: ours against lrzsz
// each way, and lrzsz against lrzsz over the same kind of line in the same
// run. Reports the payload rate, its share of the line's rate when the line
// is paced, and the processor time per megabyte of each end (ours: the
// thread that runs the engine).
//
//   bench_transfers [megabytes] [runs]         unpaced (default 8 MB, 3 runs; median)
//   bench_transfers --paced BAUD [kilobytes] [runs]
//       a relay between the ends passes BAUD/10 bytes a second each way
//       (8N1), as a serial line would; the runs of one row go side by side
//   --only NAME                                 one protocol (XMODEM, XMODEM-1K, ...)
// With BENCH_DEBUG set, each run of ours prints the bytes that crossed the
// line each way and how it ended.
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
#include <QThread>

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

enum class Ends { OursSend, OursReceive, Theirs };

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

bool isXmodem(const Protocol &p)
{
    return p.kind >= 0 && p.kind < int(XymodemOptions::Kind::Ymodem);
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

// One transfer: ours against lrzsz, or lrzsz against lrzsz, on a line of
// its own. Several run side by side.
class Run
{
public:
    Run(const Protocol &p, Ends ends, const QString &data, qint64 pace) : m_ends(ends), m_files({data}), m_folder(m_dir.path())
    {
        m_link.setPace(pace);
        if (ends == Ends::Theirs) {
            m_link.start();
            QStringList receive = p.receive;
            if (isXmodem(p))
                receive << QStringLiteral("out.bin");
            m_timer.start();
            m_receiver = std::make_unique<PeerProcess>(receive, m_link.farEnd(), m_dir.path());
            m_sender = std::make_unique<PeerProcess>(p.send + QStringList{data}, m_link.nearSlave(), m_dir.path());
            return;
        }
        const bool send = ends == Ends::OursSend;
        m_session = std::make_unique<PeerSession>(m_link);
        m_engine = engineFor(p, send, m_session->clock(), m_files, m_folder);
        QStringList command = send ? p.receive : p.send;
        if (send && isXmodem(p))
            command << QStringLiteral("out.bin");
        if (!send)
            command << data;
        m_receiver = std::make_unique<PeerProcess>(command, m_link.farEnd(), m_dir.path());
        m_session->start(*m_engine, m_receiver.get());
    }

    PeerSession *session() const { return m_session.get(); }

    // lrzsz against lrzsz: whether both have ended (noting the time they did).
    bool theirsDone()
    {
        if (m_seconds < 0 && m_receiver->finished() && m_sender->finished())
            m_seconds = double(m_timer.nsecsElapsed()) / 1e9;
        return m_seconds >= 0;
    }

    Figures figures(double ourCpu)
    {
        if (m_ends == Ends::Theirs) {
            const bool done = theirsDone() && m_sender->status() == 0 && m_receiver->status() == 0;
            return {m_seconds, 0, m_sender->cpuSeconds() + m_receiver->cpuSeconds(), done};
        }
        const PeerRun r = m_session->result();
        if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
            std::fprintf(stderr, "%.2f s, toward far %lld, toward near %lld, %s\n", r.seconds, m_link.bytesTowardFar(),
                         m_link.bytesTowardNear(), qPrintable(r.describe()));
        return {r.seconds, ourCpu, m_receiver->cpuSeconds(), r.outcome.ok && r.peerStatus == 0};
    }

private:
    Ends m_ends;
    QTemporaryDir m_dir;
    DiskSource m_files;
    DownloadFolder m_folder;
    PtyLink m_link;
    std::unique_ptr<TransferEngine> m_engine;    // outlives the session's runner
    std::unique_ptr<PeerSession> m_session;
    std::unique_ptr<PeerProcess> m_receiver;   // the peer of ours; lrzsz's receiver
    std::unique_ptr<PeerProcess> m_sender;     // lrzsz's sender, against lrzsz
    QElapsedTimer m_timer;
    double m_seconds = -1;
};

// Runs together: each's figures (our CPU shared out evenly).
QList<Figures> runTogether(const Protocol &p, Ends ends, const QString &data, qint64 pace, int count)
{
    constexpr int timeoutMs = 600000;
    std::vector<std::unique_ptr<Run>> runs;
    for (int i = 0; i < count; ++i)
        runs.push_back(std::make_unique<Run>(p, ends, data, pace));
    double cpu = 0;
    if (ends == Ends::Theirs) {
        QElapsedTimer waited;
        waited.start();
        auto allDone = [&] {
            bool all = true;
            for (auto &r : runs)
                all = r->theirsDone() && all;
            return all;
        };
        while (!allDone() && waited.elapsed() < timeoutMs)
            QThread::usleep(1000);
    } else {
        QList<PeerSession *> sessions;
        for (auto &r : runs)
            sessions << r->session();
        cpu = PeerSession::waitAll(sessions, timeoutMs) / count;
    }
    QList<Figures> out;
    for (auto &r : runs)
        out << r->figures(cpu);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qint64 baud = 0;
    QString only;
    for (qsizetype i = 0; i + 1 < args.size();) {
        if (args[i] == u"--paced") {
            baud = args[i + 1].toLongLong();
            args.remove(i, 2);
        } else if (args[i] == u"--only") {
            only = args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    const qint64 pace = baud / 10;
    const qint64 bytes = baud ? (args.size() > 0 ? args[0].toLongLong() : 200) * 1024
                              : (args.size() > 0 ? args[0].toLongLong() : 8) * 1024 * 1024;
    const int runs = args.size() > 1 ? args[1].toInt() : 3;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.bin"));
    writeFile(data, randomBytes(bytes, 99));
    const double mb = double(bytes) / 1e6;

    const QList<Protocol> protocols = {
        {"XMODEM", {"sx", "-q"}, {"rx", "-q", "-c"}, int(XymodemOptions::Kind::Xmodem)},
        {"XMODEM-1K", {"sx", "-q", "-k"}, {"rx", "-q", "-c"}, int(XymodemOptions::Kind::Xmodem1K)},
        // sb sends 1K blocks with -k, as we do.
        {"YMODEM", {"sb", "-q", "-k"}, {"rb", "-q"}, int(XymodemOptions::Kind::Ymodem)},
        {"ZMODEM", {"sz", "-q"}, {"rz", "-q"}, -1},
    };
    if (baud) {
        std::printf("%lld bytes of random bytes over a line paced at %lld baud 8N1 (%lld bytes/s each way), "
                    "%d runs side by side, median; MB = 10^6 bytes\n",
                    bytes, baud, pace, runs);
        std::printf("| Protocol | Ends | bytes/s | of the line | CPU s/MB, ours | CPU s/MB, lrzsz |\n|---|---|---|---|---|---|\n");
    } else {
        std::printf("%lld bytes of random bytes, median of %d runs; MB = 10^6 bytes\n", bytes, runs);
        std::printf("| Protocol | Ends | MB/s | CPU s/MB, ours | CPU s/MB, lrzsz |\n|---|---|---|---|---|\n");
    }
    for (const Protocol &p : protocols) {
        if (!only.isEmpty() && only != QLatin1String(p.name))
            continue;
        for (Ends ends : {Ends::OursSend, Ends::OursReceive, Ends::Theirs}) {
            QList<Figures> all;
            if (baud) {
                all = runTogether(p, ends, data, pace, runs);
            } else {
                for (int i = 0; i < runs; ++i)
                    all << runTogether(p, ends, data, 0, 1);
            }
            QList<double> rate, ourCpu, peerCpu;
            int failures = 0;
            for (const Figures &f : std::as_const(all)) {
                if (!f.ok) {
                    ++failures;
                    continue;
                }
                rate << double(bytes) / f.seconds;
                ourCpu << f.ourCpu / mb;
                peerCpu << f.peerCpu / mb;
            }
            const char *named = ends == Ends::OursSend      ? "we send, lrzsz receives"
                                : ends == Ends::OursReceive ? "lrzsz sends, we receive"
                                                            : "lrzsz to lrzsz";
            const QString ours = ends == Ends::Theirs ? QStringLiteral("—") : QString::number(median(ourCpu), 'f', 4);
            const QString failed = failures ? QStringLiteral(" (%1 runs failed)").arg(failures) : QString();
            if (baud)
                std::printf("| %s | %s | %.0f | %.1f %% | %s | %.4f |%s\n", p.name, named, median(rate),
                            100.0 * median(rate) / double(pace), qPrintable(ours), median(peerCpu), qPrintable(failed));
            else
                std::printf("| %s | %s | %.2f | %s | %.4f |%s\n", p.name, named, median(rate) / 1e6, qPrintable(ours),
                            median(peerCpu), qPrintable(failed));
            std::fflush(stdout);
        }
    }
    return 0;
}
