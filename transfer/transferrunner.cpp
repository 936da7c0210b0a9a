/*
 * Connects a TransferEngine to a serial port. start() begins the run. Every entry point (received
 * bytes, the timer's poll, cancel, an answer, a lost port) hands its input to the engine and then
 * calls pump(). pump() moves engine output to the line while the port holds less than outputRoom
 * bytes, relays the engine's events as signals, and then either ends the run or re-arms the
 * single-shot timer for the next deadline. end() sends what the engine left, drops the port
 * connections and emits finished().
 */
#include "transfer/transferrunner.h"

#include "base/clock.h"
#include "transfer/linetraffic.h"
#include "serial/serialport.h"

#include <cmath>

TransferRunner::TransferRunner(SerialPort &port, Clock &clock, TransferEngine &engine, QObject *parent)
    : QObject(parent), m_port(port), m_clock(clock), m_engine(engine)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransferRunner::poll);
}

TransferRunner::TransferRunner(LineTraffic &traffic, Clock &clock, TransferEngine &engine, QObject *parent)
    : TransferRunner(traffic.port(), clock, engine, parent)
{
    m_traffic = &traffic;
}

TransferRunner::~TransferRunner()
{
    // Cuts any port connections still held when the runner goes before end() has run.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
}

void TransferRunner::start()
{
    if (m_running || m_engine.isFinished())
        return;
    m_running = true;
    // The run, the file rate and the progress throttle all count from this moment.
    m_startNs = m_fileStartNs = m_lastProgressNs = m_clock.nowNs();
    // A closed port ends the run at once: abandon() finishes the engine without cancel bytes, and
    // end() reports its failure.
    if (!m_port.portOpen()) {
        m_engine.abandon(QStringLiteral("The port is closed"));
        end();
        return;
    }
    // With a LineTraffic owner, bytes arrive through received() instead, so the port is never read
    // twice.
    if (!m_traffic)
        takeFromPort();
    m_connections << connect(&m_port, &SerialPort::deviceLost, this, &TransferRunner::portLost);
    // The engine starts only after the connections exist, and pump() sends what begin() queued.
    m_engine.start();
    pump();
}

// A runner of its own reads the port's received bytes on its notification.
void TransferRunner::takeFromPort()
{
    m_connections << connect(&m_port, &SerialPort::commNotification, this, [this](int code) {
        if (code == SerialPort::EvReceive && m_running)
            received(m_port.input());
    });
}

// The one road out: every byte of the transfer goes to the line here.
void TransferRunner::sendToLine(const QByteArray &bytes)
{
    const Result written = m_traffic ? m_traffic->send(bytes, SendCause::transfer(m_engine.protocolName()))
                                     : m_port.output(bytes);
    if (written.ok())
        return;
    // When a write fails on a vanished device, it is treated as a lost port, so finished() reports
    // portLost. Any other failure ends the engine with the error text.
    if (m_port.lostDevice()) {
        portLost();
        return;
    }
    m_engine.abandon(QStringLiteral("Cannot send: %1").arg(written.error()));
}

void TransferRunner::received(QByteArrayView bytes)
{
    if (!m_running || bytes.isEmpty())
        return;
    m_engine.feed(bytes);
    pump();
}

void TransferRunner::poll()
{
    if (!m_running)
        return;
    m_engine.tick();
    pump();
}

void TransferRunner::cancel()
{
    if (!m_running || m_engine.isFinished())
        return;
    m_engine.cancel();
    pump();
}

void TransferRunner::answer(ExistingFileAnswer answer)
{
    if (!m_running)
        return;
    m_engine.answer(answer);
    pump();
}

void TransferRunner::portLost()
{
    if (!m_running)
        return;
    m_portLost = true;
    m_engine.abandon(QStringLiteral("The port was lost"));
    pump();
}

void TransferRunner::pump()
{
    // A slot connected to a signal emitted here can call back into cancel() or answer(). Such
    // nested calls return at once, and this outer loop carries on with the work.
    if (m_inPump)
        return;
    m_inPump = true;
    m_throttled = false;
    while (m_running && !m_portLost && m_port.portOpen()) {
        // Room is outputRoom minus the bytes the port still holds: 16384 minus 10000 waiting gives
        // 6384.
        const qsizetype room = outputRoom - m_port.waitingOutput();
        if (room <= 0) {
            // With the port full, the runner is marked throttled only when the engine still has
            // bytes, which makes schedule() poll every outputPollMs.
            m_throttled = m_engine.wantsToSend();
            break;
        }
        if (!m_engine.wantsToSend())
            break;
        const QByteArray bytes = m_engine.takeOutput(room);
        if (bytes.isEmpty())
            break;
        sendToLine(bytes);
        // Events go out after each chunk, so progress follows the bytes sent.
        dispatch();
    }
    m_inPump = false;
    dispatch();
    // An engine that is lingering after a cancel keeps the run alive to answer late far-end bytes,
    // unless the port is gone.
    if (m_engine.isFinished() && (!m_engine.isLingering() || m_portLost || !m_port.portOpen()))
        end();
    else
        schedule();
}

void TransferRunner::dispatch()
{
    for (const TransferEvent &e : m_engine.takeEvents()) {
        switch (e.kind) {
        case TransferEvent::Kind::FileStarted:
            m_fileStartNs = m_clock.nowNs();
            m_fileStartBytes = e.offset;
            emit fileStarted(e.file, e.size, e.offset);
            // Each new file restarts the rate from its starting offset, so the earlier bytes of a
            // resumed file do not count.
            reportProgress(true);
            break;
        case TransferEvent::Kind::FileEnded:
            reportProgress(true);
            emit fileEnded(e.file, e.offset, e.complete, e.text);
            break;
        case TransferEvent::Kind::Retry:
            emit retried(e.text);
            break;
        case TransferEvent::Kind::Question:
            // The event carries no question, so it is read from the engine; nothing is emitted
            // once the engine no longer waits.
            if (const std::optional<ExistingFile> q = m_engine.question())
                emit question(*q);
            break;
        case TransferEvent::Kind::Note:
            emit noted(e.text);
            break;
        }
    }
    // An unforced report is dropped within progressIntervalMs of the last one.
    reportProgress(false);
}

TransferStatus TransferRunner::status() const
{
    TransferStatus s;
    s.protocol = m_engine.protocolName();
    s.sending = m_engine.isSender();
    s.progress = m_engine.progress();
    const qint64 now = m_clock.nowNs();
    s.elapsedMs = (now - m_startNs) / 1000000;
    const double seconds = double(now - m_fileStartNs) / 1e9;
    const qint64 moved = s.progress.bytes - m_fileStartBytes;
    // With nothing moved yet, the rate stays 0 and secondsLeft stays -1. Otherwise, 50000 bytes in
    // 10 s gives 5000 B/s, and 116000 bytes left gives ceil(23.2) = 24 s.
    if (seconds > 0 && moved > 0) {
        s.bytesPerSecond = double(moved) / seconds;
        if (s.progress.total >= 0)
            s.secondsLeft = qint64(std::ceil(double(qMax<qint64>(0, s.progress.total - s.progress.bytes)) / s.bytesPerSecond));
    }
    return s;
}

void TransferRunner::reportProgress(bool force)
{
    const qint64 now = m_clock.nowNs();
    if (!force && now - m_lastProgressNs < qint64(progressIntervalMs) * 1000000)
        return;
    m_lastProgressNs = now;
    emit progressed(status());
}

void TransferRunner::schedule()
{
    if (!m_running)
        return;
    qint64 waitMs = -1;
    const qint64 deadline = m_engine.deadlineNs();
    if (deadline != TransferEngine::noDeadline)
        waitMs = qMax<qint64>(0, (deadline - m_clock.nowNs() + 999999) / 1000000);
    // While throttled, the runner polls at least every outputPollMs to see the port drain.
    if (m_throttled && (waitMs < 0 || waitMs > outputPollMs))
        waitMs = outputPollMs;
    // With no deadline and no throttle, the timer stops. Waits are capped at one day to fit the
    // int that QTimer takes.
    if (waitMs < 0)
        m_timer.stop();
    else
        m_timer.start(int(qMin<qint64>(waitMs, 24 * 3600 * 1000)));
}

void TransferRunner::end()
{
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    // The cancel sequence, the last answer: whatever the engine left goes out.
    if (!m_portLost && m_port.portOpen()) {
        // The last bytes go out without the room limit, and their result is not looked at, since
        // the run is over.
        const QByteArray rest = m_engine.takeOutput();
        if (!rest.isEmpty()) {
            if (m_traffic)
                (void)m_traffic->send(rest, SendCause::transfer(m_engine.protocolName()));
            else
                (void)m_port.output(rest);
        }
    }
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // A last forced report gives the final figures before finished().
    reportProgress(true);
    emit finished(m_engine.outcome(), m_portLost);
}
