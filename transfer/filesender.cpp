/*
 * Sends a chosen file over the serial port in chunks of the port's output buffer size, waiting for
 * each chunk to drain before reading the next, so progress follows bytes that left the queue.
 * sendFile keeps a second send from starting inside the first and turns the send action off and
 * on; send reads, sends and waits, then ends through finish(), which emits sendFinished once per
 * send. When the device is lost, failures are not reported as errors: endForLoss, or the check
 * inside send, builds one note of how far the file got.
 */
#include "transfer/filesender.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "base/result.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"
#include "transfer/outputdrain.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

FileSender::FileSender(LineTraffic &traffic, Clock &clock, Prompts &prompts, QObject *parent)
    : QObject(parent), m_traffic(traffic), m_clock(clock), m_prompts(prompts)
{
}

void FileSender::sendFile()
{
    // The port-open display enables the item again, so a port closed and
    // reopened during a send could start a second one inside the first.
    if (m_busy)
        return;
    m_busy = true;
    emit sendEnabledChanged(false);
    if (const std::optional<QString> path = chooseFile())
        send(*path);
    else
        emit sendEnabledChanged(true);
    m_busy = false;
}

std::optional<QString> FileSender::chooseFile()
{
    for (;;) {
        const std::optional<QString> path = m_prompts.openFile(
            QStringLiteral("Send Text File"), QStringLiteral("Text Files (*.TXT)|*.txt|All Files (*.*)|*.*"));
        if (!path)
            return std::nullopt;
        // Folders do not count.
        if (QFileInfo(*path).isFile())
            return path;
        m_prompts.message(*path + QStringLiteral(" not found!"), Prompts::Icon::Warning, Prompts::Buttons::Ok,
                               applicationTitle());
    }
}

void FileSender::send(const QString &path)
{
    SerialPort &port = m_traffic.port();
    QFile file(path);
    // These are reset for each send, so a note or finish left by an earlier send does not carry
    // over.
    m_pendingLossNote.clear();
    m_lossEnded = false;
    m_finished = false;
    if (!file.open(QIODevice::ReadOnly)) {
        report(file.errorString());
    } else {
        m_sendCancel = false;
        const qint64 total = file.size();
        // A buffer size below 1 would never make progress; send a byte at a time.
        const qint64 chunkSize = qMax(1, port.outBufferSize());
        m_startMs = m_clock.nowMs();
        m_lastSent = -1;
        m_fileName = QFileInfo(path).fileName();
        m_total = total;
        m_reached = 0;
        m_sending = true;
        emit sendStarted(path, total);
        reportProgress(0, total, true);

        FailureRecord failures;
        bool reported = false;
        qint64 position = 0;
        // A failure that comes with the loss of the device is the loss's to
        // report, with how far the file got.
        auto endedByLoss = [&] {
            if (m_lossEnded)
                return true;
            if (!port.losingDevice())
                return false;
            m_lossEnded = true;
            m_pendingLossNote = lossNote();
            return true;
        };
        while (position < total && !m_sendCancel) {
            // For example, 1000 bytes with a 256-byte buffer go as 256, 256, 256 and 232.
            const qint64 size = qMin(chunkSize, total - position);
            const QByteArray chunk = file.read(size);
            // A short read means a read error, or the file ended before the size taken when it was
            // opened.
            if (chunk.size() != size)
                failures.fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QStringLiteral("Input past end of file"));
            else
                failures.note(m_traffic.send(chunk, SendCause::fromFile(path, position)));
            if (failures.failed()) {
                if (!endedByLoss()) {
                    report(failures.lastError());
                    reported = true;
                }
                break;
            }
            position += size;
            // A count that cannot be read ends the wait; the next pass
            // reports it, or the check after the last chunk.
            int left = 0;
            const bool drained = failures.note(waitForOutputDrain(
                port, m_clock,
                [&](int queued) {
                    // The bytes that reached the port are those sent minus those still queued: 768
                    // sent with 100 queued gives 668. Returning false stops the wait once the send
                    // is cancelled.
                    m_reached = position - queued;
                    reportProgress(m_reached, total, false);
                    return !m_sendCancel;
                },
                &left));
            // After a loss the count stays as the loss saw it, for its note.
            if (drained && !m_lossEnded)
                m_reached = position - left;
            if (m_lossEnded || (!drained && endedByLoss()))
                break;
        }
        m_sending = false;
        // A failure already reported, or one that belongs to a device loss, gets no second
        // message.
        if (failures.failed() && !reported && !endedByLoss())
            report(failures.lastError());
        if (position == total && !m_sendCancel && !failures.failed())
            reportProgress(total, total, true);
    }
    file.close();
    emit sendEnabledChanged(true);
    m_sendCancel = true;
    finish();
}

void FileSender::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit sendFinished();
}

QString FileSender::endForLoss()
{
    // During a send, the loss is marked and the loop told to stop, and the note is built now from
    // the bytes reached so far.
    if (m_sending && !m_lossEnded) {
        m_lossEnded = true;
        m_sendCancel = true;
        // The progress window goes before the loss's message comes.
        finish();
        return lossNote();
    }
    // Outside a send, hands over the note that send left, once; a second call gets an empty
    // string.
    return std::exchange(m_pendingLossNote, QString());
}

QString FileSender::lossNote() const
{
    return QStringLiteral("Send File stopped: %1 of %2 bytes of %3 reached the port; the rest was not sent.")
        .arg(m_reached)
        .arg(m_total)
        .arg(m_fileName);
}

void FileSender::reportProgress(qint64 sent, qint64 total, bool force)
{
    const qint64 now = m_clock.nowMs();
    // A repeat of the last count is always skipped, even when forced; otherwise unforced updates
    // come at most once per progressIntervalMs. The rate is bytes per second: 5000 bytes after
    // 2000 ms gives 2500.
    if (sent == m_lastSent || (!force && now - m_lastProgressMs < progressIntervalMs))
        return;
    m_lastSent = sent;
    m_lastProgressMs = now;
    const qint64 elapsed = now - m_startMs;
    emit progress(sent, total, elapsed > 0 ? sent * 1000.0 / double(elapsed) : 0.0);
}

void FileSender::report(const QString &error)
{
    m_prompts.message(error, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}
