/*
 * Renders a session entry's fields as the short texts the Session window and its CSV export show.
 * Kind-specific helpers build the detail column (port change, command step, transfer step) and
 * public functions format the time of day, the source of sent bytes, the reply times and a
 * possibly shortened byte dump. Every function only reads the entry.
 */
#include "transfer/sessionentrytext.h"

#include "base/hexdigits.h"
#include "base/timetext.h"
#include "transfer/walltime.h"

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString portText(const SessionEntry &e)
{
    const PortState &p = e.port;
    // The full state doubles as the fallback for any change name not listed below.
    const QString state = p.open ? QStringLiteral("open, %1, %2").arg(p.port, p.settings) : QStringLiteral("closed");
    // Opening or starting a recording shows the whole state, e.g. "open, Com1, 9600,n,8,1"; the
    // other changes show only what changed.
    if (e.change == QLatin1String("recording") || e.change == QLatin1String("opened"))
        return state;
    if (e.change == QLatin1String("closed"))
        return QStringLiteral("closed");
    // A lost device reads as closed with the reason, e.g. "closed: device removed".
    if (e.change == QLatin1String("lost"))
        return QStringLiteral("closed: %1").arg(e.text);
    if (e.change == QLatin1String("settings"))
        return p.settings;
    if (e.change == QLatin1String("handshaking"))
        return QStringLiteral("handshaking %1").arg(p.handshaking);
    if (e.change == QLatin1String("port"))
        return p.port;
    if (e.change == QLatin1String("dtr"))
        return QStringLiteral("DTR %1").arg(onOff(p.dtr));
    if (e.change == QLatin1String("rts"))
        return QStringLiteral("RTS %1").arg(onOff(p.rts));
    if (e.change == QLatin1String("break"))
        return QStringLiteral("break %1").arg(onOff(p.breakOn));
    return state;
}

QString stepText(const SessionEntry &e)
{
    switch (e.step) {
    case CommandStep::Step::Start: return QStringLiteral("start");
    case CommandStep::Step::Pause: return QStringLiteral("pause %1 ms").arg(e.pauseMs);
    case CommandStep::Step::End: return QStringLiteral("end");
    case CommandStep::Step::Abandoned: return QStringLiteral("abandoned: %1").arg(e.text);
    }
    // Reached only for a step value outside the enum.
    return QString();
}

QString transferText(const SessionEntry &e)
{
    // Builds "retry data.bin: timeout" from step, file and reason, leaving out the file or the ":
    // reason" part when empty.
    QString text = QString::fromLatin1(transferStepName(e.transferStep));
    if (!e.cause.file.isEmpty())
        text += QLatin1Char(' ') + e.cause.file;
    if (!e.text.isEmpty())
        text += QStringLiteral(": ") + e.text;
    return text;
}

} // namespace

namespace SessionEntryText {

QString timeOfDay(const SessionEntry &e)
{
    return QString::fromLatin1(timeOfDayText(e.wallUs, e.utcOffsetS));
}

// Any source other than Press reads as "RELEASE". trimmed() drops the trailing space an empty name
// leaves, so slot 3 with no name gives "PRESS 3".
QString commandName(const SendCause &c)
{
    return QStringLiteral("%1 %2 %3")
        .arg(c.source == SendSource::Press ? QStringLiteral("PRESS") : QStringLiteral("RELEASE"))
        .arg(c.slot)
        .arg(QString::fromLatin1(c.name))
        .trimmed();
}

QString source(const SendCause &c)
{
    switch (c.source) {
    case SendSource::Key: return QStringLiteral("key");
    case SendSource::Press:
    case SendSource::Release: return commandName(c);
    case SendSource::File: return QStringLiteral("file %1 @ %2").arg(c.file, QString::number(c.offset));
    case SendSource::Dial: return QStringLiteral("dial");
    case SendSource::Hangup: return QStringLiteral("hang up");
    case SendSource::Script: return QStringLiteral("script %1:%2").arg(c.file).arg(c.line);
    case SendSource::Transfer: return QStringLiteral("transfer %1").arg(c.protocol);
    }
    return QString();
}

QString detail(const SessionEntry &e)
{
    switch (e.kind) {
    case SessionEntry::Kind::Event: return e.text;
    case SessionEntry::Kind::Port: return portText(e);
    case SessionEntry::Kind::Command: return stepText(e);
    case SessionEntry::Kind::Transfer: return transferText(e);
    default: return QString();
    }
}

// The order matters: an entry not awaiting a reply shows nothing, one still unanswered shows
// "waiting", and a known reply with a first time of -1 shows "no reply".
QString reply(const SessionEntry &e)
{
    if (!e.awaitsReply)
        return QString();
    if (!e.replyKnown)
        return QStringLiteral("waiting");
    if (e.replyFirstUs < 0)
        return QStringLiteral("no reply");
    return QStringLiteral("%1 / %2 ms")
        .arg(QString::fromLatin1(millisecondsText(e.replyFirstUs)), QString::fromLatin1(millisecondsText(e.replyEndUs)));
}

QString bytes(const QByteArray &bytes, bool hex, qsizetype shownBytes)
{
    // Cuts to at most shownBytes before formatting, so a large block costs only the shown part.
    const QByteArrayView shown = QByteArrayView(bytes).first(qMin(bytes.size(), shownBytes));
    QString text = QString::fromLatin1(hex ? hexTokens(shown) : printableText(shown));
    // With shownBytes 3 and five bytes, the first three are shown followed by " … (5 bytes)".
    if (bytes.size() > shownBytes)
        text += QStringLiteral(" … (%1 bytes)").arg(bytes.size());
    return text;
}

} // namespace SessionEntryText
