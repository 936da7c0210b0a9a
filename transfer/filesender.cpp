#include "transfer/filesender.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "base/result.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"
#include "transfer/outputdrain.h"

#include <QFile>
#include <QFileInfo>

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
    if (!file.open(QIODevice::ReadOnly)) {
        report(file.errorString());
    } else {
        m_sendCancel = false;
        const qint64 total = file.size();
        // A buffer size below 1 would never make progress; send a byte at a time.
        const qint64 chunkSize = qMax(1, port.outBufferSize());
        m_startMs = m_clock.nowMs();
        m_lastSent = -1;
        emit sendStarted(path, total);
        reportProgress(0, total, true);

        FailureRecord failures;
        qint64 position = 0;
        while (position < total && !m_sendCancel) {
            const qint64 size = qMin(chunkSize, total - position);
            const QByteArray chunk = file.read(size);
            if (chunk.size() != size)
                failures.fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QStringLiteral("Input past end of file"));
            else
                failures.note(m_traffic.send(chunk, SendCause::fromFile(path, position)));
            if (failures.failed()) {
                // A vanished device has been reported as such; the write that
                // fails after it adds no second message for the same loss.
                if (!port.lostDevice())
                    report(failures.lastError());
                break;
            }
            position += size;
            // A count that cannot be read ends the wait; the next pass reports it.
            failures.note(waitForOutputDrain(port, m_clock, [&](int queued) {
                reportProgress(position - queued, total, false);
                return !m_sendCancel;
            }));
        }
        if (position == total && !m_sendCancel && !failures.failed())
            reportProgress(total, total, true);
    }
    file.close();
    emit sendEnabledChanged(true);
    m_sendCancel = true;
    emit sendFinished();
}

void FileSender::reportProgress(qint64 sent, qint64 total, bool force)
{
    const qint64 now = m_clock.nowMs();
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
