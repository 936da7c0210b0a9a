#include "commands/commandsender.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "commands/commandtable.h"
#include "display/hextokens.h"
#include "display/paneinterfaces.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"
#include "transfer/outputdrain.h"

namespace {

// An identifier matches only when it is exactly one character.
bool isIdentifier(const QByteArray &id, char c)
{
    return id.size() == 1 && id.at(0) == c;
}

} // namespace

CommandSender::CommandSender(CommandTable &table, LineTraffic &traffic, Clock &clock, Prompts &prompts,
                             SentRenderer &renderer, const SessionTapPoint &tap)
    : m_table(table), m_traffic(traffic), m_clock(clock), m_prompts(prompts), m_renderer(renderer), m_tap(tap)
{
}

int CommandSender::hexPairToByte(const QByteArray &text)
{
    if (text.isEmpty())
        return 0;
    return 16 * hexDigitValue(text.front()) + hexDigitValue(text.back());
}

void CommandSender::resetFlags()
{
    m_pressBusy = m_releaseBusy = false;
    m_pending.clear();
    m_sendingPending = false;
}

void CommandSender::request(CommandKind kind)
{
    if (m_pressBusy || m_releaseBusy) {
        m_pending.append(kind);
        return;
    }
    runCommand(kind);
    sendPending();
}

void CommandSender::sendPending()
{
    // A command sent from here may itself collect clicks in its pauses; the
    // one loop that is already running sends them.
    if (m_sendingPending)
        return;
    m_sendingPending = true;
    while (!m_pending.isEmpty()) {
        if (runCommand(m_pending.first()) == Outcome::Done && !m_pending.isEmpty())
            m_pending.removeFirst();
    }
    m_sendingPending = false;
}

void CommandSender::report(CommandStep::Step step, qint64 pauseMs, const QString &error)
{
    CommandStep s;
    s.step = step;
    s.press = m_cause.source == SendSource::Press;
    s.slot = m_cause.slot;
    s.name = m_cause.name;
    s.pauseMs = pauseMs;
    s.error = error;
    m_tap->command(s);
}

Result CommandSender::flushAccumulator(double delay)
{
    if (delay > 0)
        report(CommandStep::Step::Pause, qRound64(delay * 1000));
    waitSeconds(m_clock, delay);
    std::optional<qint64> sentAt;
    const Result written = m_traffic.send(m_outputAccumulator, m_cause, &sentAt);
    if (written)
        m_renderer.renderSentAt(m_outputAccumulator, sentAt);
    m_outputAccumulator.clear();
    if (!written)
        return written;
    // The next pause starts once the device has taken these bytes, so a line
    // that cannot take them yet delays the rest of the command, never loses it.
    return waitForRoom(m_traffic.port(), m_clock);
}

void CommandSender::abandon(CommandKind kind, const QString &error)
{
    report(CommandStep::Step::Abandoned, 0, error);
    // Flags first: clicks made while the report is on screen find nothing
    // under way.
    setBusy(kind, false);
    m_pending.clear();
    m_outputAccumulator.clear();
    m_pendingDelay = 0;
    // A lost device has been reported as such; the command ends quietly.
    if (!m_traffic.port().lostDevice())
        m_prompts.message(error, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}

CommandSender::Outcome CommandSender::runCommand(CommandKind kind)
{
    // Tx while the port is still being opened does nothing.
    if (m_traffic.port().opening())
        return Outcome::Done;
    if (!m_traffic.port().portOpen()) {
        m_prompts.message(QStringLiteral("Please open a port before,\r\ntrying to transmit a command."),
                          Prompts::Icon::Warning, Prompts::Buttons::Ok, QStringLiteral("Text Editor"));
        return Outcome::Done;
    }
    const QByteArray text = m_table.selected(kind).text(kind);
    if (kind == CommandKind::Release && text.isEmpty())
        return Outcome::Done;

    // The identifiers are read afresh at every comparison: the selection can
    // change during a pause, and the rest of the text is then scanned with
    // the identifiers of the newly selected slot.
    const auto isHex = [&](char c) { return isIdentifier(m_table.selected(kind).hexId(kind), c); };
    const auto isDelay = [&](char c) { return isIdentifier(m_table.selected(kind).delayId(kind), c); };

    m_cause = SendCause::command(kind == CommandKind::Press, m_table.index(kind), m_table.selected(kind).name(kind));
    report(CommandStep::Step::Start);
    m_outputAccumulator.clear();
    m_pendingDelay = 0;
    setBusy(kind, true);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text.at(i);
        if (!isDelay(c) && !isHex(c))
            m_outputAccumulator.append(c);
        if (isHex(c))
            m_outputAccumulator.append(char(hexPairToByte(text.mid(i + 1, 2))));
        if (isDelay(c)) {
            if (Result r = flushAccumulator(m_pendingDelay); !r) {
                abandon(kind, r.error());
                return Outcome::Abandoned;
            }
            // A pause without a digit after it is a pause of 0.
            const char digit = i + 1 < n ? text.at(i + 1) : '\0';
            m_pendingDelay = digit >= '0' && digit <= '9' ? (digit - '0') / 10.0 : 0.0;
        }
        // The skips test the characters again, so a hex pair whose second
        // digit is the time-delay identifier also skips the character after.
        if (isHex(text.at(i)))
            i += 2;
        if (i < n && isDelay(text.at(i)))
            i += 1;
    }
    const Result r = flushAccumulator(m_pendingDelay);
    m_pendingDelay = 0;
    if (!r) {
        abandon(kind, r.error());
        return Outcome::Abandoned;
    }
    report(CommandStep::Step::End);
    setBusy(kind, false);
    return Outcome::Done;
}
