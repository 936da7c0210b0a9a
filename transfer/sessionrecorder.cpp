#include "transfer/sessionrecorder.h"

#include "base/clock.h"

#include <QDateTime>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Entries are handed to the file in batches: at the latest this long after
// the first of a batch was made, or once they count for this many bytes.
constexpr int flushMs = 50;
constexpr qsizetype flushBytes = 256 * 1024;

QString changeName(SerialPort::Property which)
{
    switch (which) {
    case SerialPort::Property::CommPort: return QStringLiteral("port");
    case SerialPort::Property::Settings: return QStringLiteral("settings");
    case SerialPort::Property::Handshaking: return QStringLiteral("handshaking");
    case SerialPort::Property::Dtr: return QStringLiteral("dtr");
    case SerialPort::Property::Rts: return QStringLiteral("rts");
    case SerialPort::Property::Break: return QStringLiteral("break");
    default: return QString();
    }
}

// The bytes as an array that owns them: bytes that only point into a
// caller's buffer are copied, since the entry outlives the call.
QByteArray owned(const QByteArray &bytes)
{
    // Shared only when the bytes fill most of their block: a read buffer of
    // 16 KB or more holding a short reply would otherwise stay allocated for
    // as long as the entry is kept (the Session window keeps 20,000).
    QByteArray shared = bytes;
    if (shared.data_ptr().isMutable() && shared.capacity() - shared.size() <= shared.size() / 2 + 64)
        return shared;
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

SessionRecorder::SessionRecorder(SerialPort &port, Clock &clock, SessionTapPoint &tapPoint, QObject *parent)
    : QObject(parent), m_port(port), m_clock(clock), m_tapPoint(tapPoint)
{
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &SessionRecorder::checkReplies);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(flushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &SessionRecorder::flush);
    m_fileWatch.setInterval(1000);
    // A recording with nothing to write still finds its file gone.
    connect(&m_fileWatch, &QTimer::timeout, this, [this] {
        if (recording() && !m_file.stillThere())
            fail(QStringLiteral("the file or its folder has been removed"));
    });

    connect(&port, &SerialPort::openChanged, this, [this](bool open) {
        if (recording())
            portChanged(open ? QStringLiteral("opened") : QStringLiteral("closed"));
    });
    connect(&port, &SerialPort::propertyChanged, this, [this](SerialPort::Property which) {
        const QString change = changeName(which);
        // A value set again unchanged is no change of the port.
        if (recording() && !change.isEmpty() && portState() != m_lastPort)
            portChanged(change);
    });
    connect(&port, &SerialPort::deviceLost, this, [this](const QString &message) {
        if (recording())
            portChanged(QStringLiteral("lost"), message);
    });
}

SessionRecorder::~SessionRecorder()
{
    // Those who follow the recording may be gone already.
    blockSignals(true);
    stop();
}

Result SessionRecorder::start(const QString &path)
{
    stop();
    m_path = path;
    m_next = 1;
    m_startUs = m_clock.nowUs();
    m_startWallUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    m_replies = ReplyTracker();
    m_commandSent = false;
    m_history.clear();

    stamp(SessionEntry::Kind::Port, m_startUs);
    m_entry.change = QStringLiteral("recording");
    m_entry.port = m_lastPort = portState();
    m_batch.clear();
    m_batchWeight = 0;
    QByteArray first;
    appendJsonLine(first, m_entry, m_wall);
    // The first entry is written at once: a file that takes nothing is
    // refused here.
    const Result opened = m_file.open(path, first);
    if (!opened)
        return Result::failure(QStringLiteral("The session record \"%1\" cannot be written: %2.").arg(path, opened.error()));
    m_history.append(m_entry);

    m_tapPoint.attach(*this);
    m_fileWatch.start();
    emit recordingChanged(true);
    return Result::success();
}

void SessionRecorder::stop()
{
    if (!recording())
        return;
    if (const std::optional<ReplyTracker::Reply> r = m_replies.finish())
        writeReply(*r, m_clock.nowUs());
    sync();
    if (!recording())
        return;
    m_tapPoint.detach();
    m_replyTimer.stop();
    m_flushTimer.stop();
    m_fileWatch.stop();
    m_file.close();
    emit recordingChanged(false);
}

void SessionRecorder::fail(const QString &reason)
{
    const QString message =
        QStringLiteral("The session record \"%1\" cannot be written: %2.\nRecording has stopped.").arg(m_path, reason);
    m_tapPoint.detach();
    m_replyTimer.stop();
    m_flushTimer.stop();
    m_fileWatch.stop();
    m_file.close();
    m_batch = std::vector<SessionEntry>();
    m_batchWeight = 0;
    emit recordingChanged(false);
    // The failure may be found deep inside a read or a write: the message is
    // shown once the handler under way has returned.
    QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}


SessionEntry &SessionRecorder::stamp(SessionEntry::Kind kind, qint64 clockUs)
{
    m_entry = SessionEntry();
    m_entry.kind = kind;
    m_entry.n = m_next++;
    m_entry.us = clockUs - m_startUs;
    m_entry.wallUs = m_startWallUs + m_entry.us;
    m_entry.utcOffsetS = m_wall.offsetAt(m_entry.wallUs);
    return m_entry;
}

void SessionRecorder::write()
{
    // A tap still held by a part after the recording stopped writes nothing.
    if (!recording())
        return;
    if (m_entry.kind == SessionEntry::Kind::Reply)
        m_history.setReply(m_entry.of, m_entry.replyFirstUs, m_entry.replyEndUs);
    else
        m_history.append(m_entry);
    m_batchWeight += RecordFile::weight(m_entry);
    m_batch.push_back(std::move(m_entry));
    if (m_batchWeight >= flushBytes)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void SessionRecorder::flush()
{
    if (!recording())
        return;
    if (const QString failure = m_file.failure(); !failure.isEmpty()) {
        fail(failure);
        return;
    }
    if (m_batch.empty())
        return;
    const std::size_t count = m_batch.size();
    m_file.write(std::exchange(m_batch, std::vector<SessionEntry>()));
    m_batchWeight = 0;
    // One allocation a batch, about as large as the last one.
    m_batch.reserve(count);
    // How the write went is looked at once more, even if nothing follows.
    m_flushTimer.start();
}

void SessionRecorder::sync()
{
    flush();
    m_file.sync();
    flush();
}

void SessionRecorder::writeReply(const ReplyTracker::Reply &reply, qint64 clockUs)
{
    SessionEntry &e = stamp(SessionEntry::Kind::Reply, clockUs);
    e.of = reply.of;
    e.replyFirstUs = reply.firstUs;
    e.replyEndUs = reply.endUs;
    e.replyKnown = true;
    write();
}

void SessionRecorder::armReplyTimer()
{
    const std::optional<qint64> deadline = m_replies.deadlineUs();
    if (!deadline) {
        m_replyTimer.stop();
        return;
    }
    m_armedUs = *deadline;
    const qint64 leftUs = *deadline - m_clock.nowUs() + m_startUs;
    m_replyTimer.start(int(std::clamp<qint64>((leftUs + 999) / 1000, 0, 24 * 3600 * 1000)));
}

void SessionRecorder::checkReplies()
{
    if (!recording())
        return;
    const qint64 now = m_clock.nowUs();
    if (const std::optional<ReplyTracker::Reply> r = m_replies.due(now - m_startUs))
        writeReply(*r, now);
    if (recording())
        armReplyTimer();
}

void SessionRecorder::sent(const QByteArray &bytes, const SendCause &cause)
{
    sentAt(bytes, cause, m_clock.nowUs());
}

void SessionRecorder::sentAt(const QByteArray &bytes, const SendCause &cause, qint64 now)
{
    // Only bytes handed to the port are recorded; an empty write hands none.
    if (bytes.isEmpty())
        return;
    if (const std::optional<ReplyTracker::Reply> r = m_replies.finish()) {
        writeReply(*r, now);
        if (!recording())
            return;
    }
    SessionEntry &e = stamp(SessionEntry::Kind::Tx, now);
    e.cause = cause;
    e.bytes = owned(bytes);
    const qint64 n = e.n;
    const bool enter = e.isEnter();
    e.awaitsReply = enter;
    (void)m_replies.sent(e.us);
    write();
    if (!recording())
        return;
    if (cause.source == SendSource::Press || cause.source == SendSource::Release)
        m_commandSent = true;
    if (enter) {
        (void)m_replies.bind(n, e.us);
        armReplyTimer();
    }
}

void SessionRecorder::received(const QByteArray &bytes)
{
    receivedAt(bytes, m_clock.nowUs());
}

void SessionRecorder::receivedAt(const QByteArray &bytes, qint64 now)
{
    qint64 partOf = 0;
    if (const std::optional<ReplyTracker::Reply> r = m_replies.received(now - m_startUs, &partOf)) {
        writeReply(*r, now);
        if (!recording())
            return;
        m_replyTimer.stop();
    }
    SessionEntry &e = stamp(SessionEntry::Kind::Rx, now);
    e.bytes = owned(bytes);
    e.replyTo = partOf;
    write();
    // A later end the running timer finds itself; the first byte of a reply
    // brings the end forward from the wait for a reply to begin.
    if (partOf > 0 && recording() && (!m_replyTimer.isActive() || m_replies.deadlineUs() < m_armedUs))
        armReplyTimer();
}

void SessionRecorder::lineEvent(int code, const QString &text, bool error)
{
    SessionEntry &e = stamp(SessionEntry::Kind::Event, m_clock.nowUs());
    e.code = code;
    e.error = error;
    e.text = text;
    write();
}

void SessionRecorder::command(const CommandStep &step)
{
    const qint64 now = m_clock.nowUs();
    SessionEntry &e = stamp(SessionEntry::Kind::Command, now);
    e.cause = SendCause::command(step.press, step.slot, step.name);
    e.step = step.step;
    e.pauseMs = step.pauseMs;
    e.text = step.error;
    const qint64 n = e.n;
    if (step.step == CommandStep::Step::Start)
        m_commandSent = false;
    e.awaitsReply = step.step == CommandStep::Step::End && m_commandSent;
    write();
    if (!recording() || step.step != CommandStep::Step::End || !m_commandSent)
        return;
    // The reply counts from the command's last byte; some of it may have
    // come in during a closing pause.
    if (const std::optional<ReplyTracker::Reply> r = m_replies.bind(n, now - m_startUs))
        writeReply(*r, now);
    if (recording())
        armReplyTimer();
}

void SessionRecorder::transfer(const TransferStep &step)
{
    SessionEntry &e = stamp(SessionEntry::Kind::Transfer, m_clock.nowUs());
    e.transferStep = step.step;
    e.cause = SendCause::transfer(step.protocol);
    e.cause.file = step.file;
    e.text = step.reason;
    write();
}

PortState SessionRecorder::portState() const
{
    PortState s;
    s.open = m_port.portOpen();
    s.port = m_port.deviceName();
    s.settings = m_port.settings();
    s.handshaking = m_port.handshaking();
    s.dtr = m_port.dtrEnable();
    s.rts = m_port.rtsEnable();
    s.breakOn = m_port.breakState();
    return s;
}

void SessionRecorder::portChanged(const QString &change, const QString &text)
{
    SessionEntry &e = stamp(SessionEntry::Kind::Port, m_clock.nowUs());
    e.change = change;
    e.text = text;
    e.port = m_lastPort = portState();
    write();
}
