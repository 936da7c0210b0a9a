/*
 * Runs the life cycle that every protocol engine shares. start() calls begin() once, feed() passes
 * bytes to receive(), tick() runs timeout() once the deadline has passed, and takeOutput() drains
 * the buffer that subclasses fill through send(). Before start() or after the end, bytes and ticks
 * are dropped. Only succeed() and fail() set the engine finished; fail() can queue the cancel
 * sequence and open a linger window.
 */
#include "transfer/transferengine.h"

#include "base/clock.h"

TransferEngine::TransferEngine(Clock &clock) : m_clock(clock)
{
}

TransferEngine::~TransferEngine() = default;

void TransferEngine::start()
{
    if (m_started || m_finished)
        return;
    m_started = true;
    begin();
}

void TransferEngine::feed(QByteArrayView bytes)
{
    if (!m_started || bytes.isEmpty())
        return;
    if (m_finished) {
        // While the engine lingers, a far end that is still talking gets the cancel once more
        // before the window closes, and only once.
        if (m_lingering && m_clock.nowNs() < m_lingerUntilNs) {
            m_out.append(cancelSequence());
            m_lingering = false;
        }
        return;
    }
    receive(bytes);
}

void TransferEngine::tick()
{
    // Lingering ends on the first tick at or after its end; deadlineNs() then reports noDeadline.
    if (m_lingering && m_clock.nowNs() >= m_lingerUntilNs)
        m_lingering = false;
    if (!m_started || m_finished || m_deadlineNs == noDeadline || m_clock.nowNs() < m_deadlineNs)
        return;
    // The deadline is cleared before timeout() runs, so it fires once unless timeout() sets a new
    // one.
    m_deadlineNs = noDeadline;
    timeout();
}

void TransferEngine::cancel()
{
    if (!m_finished)
        fail(QStringLiteral("Cancelled"), true);
}

void TransferEngine::abandon(const QString &reason)
{
    if (!m_finished)
        fail(reason, false);
}

QByteArray TransferEngine::takeOutput(qsizetype room)
{
    // produce() is asked only for the room left after buffered bytes: room 16384 with 4000 waiting
    // gives 12384.
    if (!m_finished && room > m_out.size() && canProduce())
        produce(room - m_out.size());
    QByteArray out;
    out.swap(m_out);
    return out;
}

QList<TransferEvent> TransferEngine::takeEvents()
{
    QList<TransferEvent> events;
    events.swap(m_events);
    return events;
}

void TransferEngine::setDeadlineMs(qint64 fromNowMs)
{
    // Milliseconds become nanoseconds: 3000 ms at clock 5e9 gives 8e9.
    m_deadlineNs = m_clock.nowNs() + fromNowMs * 1000000;
}

qint64 TransferEngine::nowNs() const
{
    return m_clock.nowNs();
}

void TransferEngine::fileStarted(const QString &file, qint64 size, qint64 offset)
{
    ++m_progress.fileNumber;
    m_progress.file = file;
    m_progress.total = size;
    m_progress.bytes = offset;
    report({TransferEvent::Kind::FileStarted, file, size, offset, false, {}});
}

void TransferEngine::fileEnded(const QString &file, qint64 bytes, bool complete, const QString &why)
{
    if (complete)
        ++m_outcome.filesCompleted;
    m_progress.bytes = bytes;
    report({TransferEvent::Kind::FileEnded, file, -1, bytes, complete, why});
}

void TransferEngine::retry(const QString &why)
{
    ++m_progress.retries;
    report({TransferEvent::Kind::Retry, m_progress.file, -1, m_progress.bytes, false, why});
}

void TransferEngine::succeed()
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome.ok = true;
    m_outcome.reason.clear();
    m_deadlineNs = noDeadline;
}

void TransferEngine::fail(const QString &reason, bool cancelFarEnd)
{
    if (m_finished)
        return;
    if (cancelFarEnd) {
        m_out.append(cancelSequence());
        m_lingering = true;
        // The window lasts cancelLingerMs, 900 ms, from now.
        m_lingerUntilNs = m_clock.nowNs() + qint64(cancelLingerMs) * 1000000;
    }
    stopFiles(reason);
    m_finished = true;
    m_outcome.ok = false;
    m_outcome.reason = reason;
    m_deadlineNs = noDeadline;
}
