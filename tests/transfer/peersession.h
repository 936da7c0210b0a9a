#pragma once

#include "app/systemclock.h"
#include "peerprocess.h"
#include "ptylink.h"
#include "serial/deviceport.h"
#include "transfer/transferrunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>

// What one run of our engine against a peer gave.
struct PeerRun
{
    bool finished = false;          // our side ended (else it timed out)
    TransferOutcome outcome;
    bool portLost = false;
    QStringList started;            // "name size offset" for each file begun
    QStringList ended;              // "name bytes complete|why" for each file ended
    QStringList retries;
    QStringList notes;
    int questions = 0;
    bool peerFinished = false;
    int peerStatus = -1;
    QString peerErrors;
    double seconds = 0;             // wall time of our run
    double cpuSeconds = 0;          // our thread's processor time
    QString describe() const
    {
        return QStringLiteral("ours: %1 (%2); peer: status %3%4; retries %5: %6")
            .arg(outcome.ok ? QStringLiteral("ok") : QStringLiteral("failed"), outcome.reason)
            .arg(peerStatus)
            .arg(peerErrors.isEmpty() ? QString() : QStringLiteral(", says: ") + peerErrors.trimmed().right(300))
            .arg(retries.size())
            .arg(retries.mid(0, 5).join(QStringLiteral("; ")));
    }
};

// The program's side of a PtyLink: the real serial port on the link's near
// end and a runner for one engine. Several sessions run side by side in one
// event loop (waitAll), so the pauses of the peers overlap.
class PeerSession
{
public:
    explicit PeerSession(PtyLink &link) : m_link(link), m_port(link.nearPath())
    {
        m_open = m_port.setPortOpen(true).ok();
    }
    ~PeerSession()
    {
        if (m_runner && m_runner->isRunning())
            m_runner->cancel();
    }
    bool isValid() const { return m_open && m_link.isValid(); }
    SerialPort &port() { return m_port; }
    SystemClock &clock() { return m_clock; }

    ExistingFileAnswer answer = ExistingFileAnswer::KeepBoth;
    // Runs every 10 ms while the runner runs.
    std::function<void(TransferRunner &)> during;

    // Starts engine on our end, with peer (already started, or null) on the other.
    void start(TransferEngine &engine, PeerProcess *peer)
    {
        m_peer = peer;
        m_link.start();
        m_runner = std::make_unique<TransferRunner>(m_port, m_clock, engine);
        TransferRunner &runner = *m_runner;
        PeerRun &r = m_result;
        QObject::connect(&runner, &TransferRunner::fileStarted, [&r](const QString &f, qint64 size, qint64 offset) {
            r.started << QStringLiteral("%1 %2 %3").arg(f).arg(size).arg(offset);
        });
        QObject::connect(&runner, &TransferRunner::fileEnded, [&r](const QString &f, qint64 bytes, bool complete, const QString &why) {
            r.ended << QStringLiteral("%1 %2 %3").arg(f).arg(bytes).arg(complete ? QStringLiteral("complete") : why);
        });
        QObject::connect(&runner, &TransferRunner::retried, [&r](const QString &why) { r.retries << why; });
        QObject::connect(&runner, &TransferRunner::noted, [&r](const QString &text) { r.notes << text; });
        QObject::connect(&runner, &TransferRunner::question, [this, &r](const ExistingFile &) {
            ++r.questions;
            QTimer::singleShot(0, m_runner.get(), [this] { m_runner->answer(answer); });
        });
        QObject::connect(&runner, &TransferRunner::finished, [this, &r](const TransferOutcome &outcome, bool portLost) {
            r.finished = true;
            r.outcome = outcome;
            r.portLost = portLost;
            r.seconds = double(m_clock.nowNs() - m_startNs) / 1e9;
        });
        m_startNs = m_clock.nowNs();
        runner.start();
    }

    bool done() { return m_result.finished && (!m_peer || m_peer->finished()); }

    // Serves events until every session is done or timeoutMs has passed.
    // Returns our thread's processor time meanwhile.
    static double waitAll(const QList<PeerSession *> &sessions, int timeoutMs)
    {
        QEventLoop loop;
        auto allDone = [&] {
            for (PeerSession *s : sessions) {
                if (!s->done())
                    return false;
            }
            return true;
        };
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            for (PeerSession *s : sessions) {
                if (s->during && s->m_runner && s->m_runner->isRunning())
                    s->during(*s->m_runner);
            }
            if (allDone())
                loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        const double cpuStart = threadCpu();
        tick.start();
        if (!allDone())
            loop.exec();
        return threadCpu() - cpuStart;
    }

    // What the run gave; stops whatever still runs.
    PeerRun result()
    {
        if (m_runner && m_runner->isRunning())
            m_runner->cancel();
        if (m_peer) {
            m_result.peerFinished = m_peer->waitFinished(m_result.finished ? 3000 : 0);
            m_result.peerStatus = m_peer->status();
            m_result.peerErrors = m_peer->errors();
        }
        return m_result;
    }

    PeerRun run(TransferEngine &engine, PeerProcess *peer, int timeoutMs)
    {
        start(engine, peer);
        const double cpu = waitAll({this}, timeoutMs);
        PeerRun r = result();
        r.cpuSeconds = cpu;
        return r;
    }

    static double threadCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

private:
    PtyLink &m_link;
    SystemClock m_clock;
    DevicePort m_port;
    bool m_open = false;
    std::unique_ptr<TransferRunner> m_runner;
    PeerProcess *m_peer = nullptr;
    PeerRun m_result;
    qint64 m_startNs = 0;
};

inline QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

inline QByteArray fileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
