/*
 * Drives a serial port served over a telnet session with remote port control. Opening resets the
 * session and the per-item states, then negotiates the com-port option. It sends the line settings
 * and flow control and waits until the server confirms each one. Incoming bytes pass through the
 * session: its replies are sent back, its events update confirmed values, modem state and output
 * pause, and its data is delivered. m_items is the state shared between ask(), which marks items
 * awaiting and then compares the answers, and confirmation(), which records those answers.
 */
#include "serial/rfc2217port.h"

#include <QStringList>

namespace {

// SET-CONTROL values.
constexpr quint8 flowNone = 1, flowXonXoff = 2, flowHardware = 3;
constexpr quint8 breakOn = 5, breakOff = 6;
constexpr quint8 dtrOn = 8, dtrOff = 9;
constexpr quint8 rtsOn = 11, rtsOff = 12;

// Bits of the modem state and the line state.
constexpr quint8 deltaCts = 0x01, deltaDsr = 0x02, ringTrailingEdge = 0x04, deltaCd = 0x08;
constexpr quint8 ctsBit = 0x10, dsrBit = 0x20, riBit = 0x40, cdBit = 0x80;
constexpr quint8 overrunBit = 0x02, parityBit = 0x04, framingBit = 0x08, breakBit = 0x10;

// Maps the line settings' parity letter to its protocol code. Any other letter gives 1, which
// describe() names "none".
quint8 parityCode(char parity)
{
    switch (parity) {
    case 'o': return 2;
    case 'e': return 3;
    case 'm': return 4;
    case 's': return 5;
    default: return 1;
    }
}

// Stop size comes in half bits. 4 (two bits) gives code 2, 3 (one and a half) gives 3, and
// anything else, such as 2 for one bit, gives 1.
quint8 stopSizeCode(int stopHalfBits)
{
    return stopHalfBits == 4 ? 2 : stopHalfBits == 3 ? 3 : 1;
}

QString flowName(quint32 value)
{
    switch (value) {
    case flowNone: return QStringLiteral("no flow control");
    case flowXonXoff: return QStringLiteral("XON/XOFF flow control");
    case flowHardware: return QStringLiteral("RTS/CTS flow control");
    case 17: return QStringLiteral("DCD flow control");
    case 18: return QStringLiteral("DTR flow control");
    case 19: return QStringLiteral("DSR flow control");
    default: return QStringLiteral("flow control %1").arg(value);
    }
}

Result oneKindOfFlowControl()
{
    return Result::failure(QStringLiteral("A remote port takes one kind of flow control at a time: XON/XOFF together "
                                          "with RTS (Xon/RTS) cannot be set. Choose Xon/Xoff or RTS."));
}

} // namespace

Rfc2217Port::Rfc2217Port(const DeviceUrl &url, Clock &clock, WaitBox &waitBox, QObject *parent)
    : NetworkPort(url, clock, waitBox, parent)
{
}

Rfc2217Port::~Rfc2217Port()
{
    shutDown();
}

Result Rfc2217Port::openDevice()
{
    // Afresh before connecting: the server may speak first, as soon as it
    // takes the connection.
    m_session = Rfc2217Session();
    // Every item loses its confirmed value. A line confirmed on an earlier connection therefore
    // counts as uncontrolled until the server confirms it again.
    for (State &s : m_items)
        s = State();
    m_modemKnown = false;
    m_modem = 0;
    return NetworkPort::openDevice();
}

Result Rfc2217Port::startSession()
{
    if (Result r = send(m_session.start()); !r)
        return r;
    // The wait ends when the server has answered DO or DONT for the com-port option, when the
    // opening time runs out, or on Cancel.
    const WaitEnd end = waitForServer(QStringLiteral("Connecting to %1...").arg(url().text()), openingTimeLeft(),
                                      [this] { return m_session.comPort() != Rfc2217Session::ComPort::Pending; });
    const QString plain = QStringLiteral("For a plain TCP connection without port control, use socket://%1.").arg(url().hostAndPort());
    // The loss is checked before the way the wait ended. A dropped connection is then reported
    // with its reason, whatever the wait returned.
    if (connectionLost())
        return Result::failure(QStringLiteral("Could not open %1: %2.").arg(url().text(), lossReason()));
    if (end == WaitEnd::Cancelled)
        return Result::failure(QStringLiteral("Connecting to %1 was cancelled.").arg(url().text()));
    if (end == WaitEnd::TimedOut) {
        // Integer division: the seconds are shown whole, so 2500 ms would read as 2.
        return Result::failure(QStringLiteral("%1 took the connection but did not answer as a remote serial port (RFC 2217) within %2 seconds. %3")
                                   .arg(server(), QString::number(connectWaitMs / 1000), plain));
    }
    if (m_session.comPort() == Rfc2217Session::ComPort::Refused)
        return Result::failure(QStringLiteral("%1 does not offer remote port control (RFC 2217). %2").arg(server(), plain));

    // The line events wanted: overrun, parity, framing and break; every
    // change of the modem lines.
    (void)send(Rfc2217Session::command(Rfc2217Session::SetLineStateMask, quint8(overrunBit | parityBit | framingBit | breakBit)));
    (void)send(Rfc2217Session::command(Rfc2217Session::SetModemStateMask, quint8(0xFF)));

    const PortProperties &p = properties();
    // Checked before flows[] is indexed, since only handshaking values 0 to 2 have an entry there.
    if (p.handshaking() == SerialPort::RtsXonXoff)
        return oneKindOfFlowControl();
    // With no old settings, lineRequests asks for all four line items: speed, data bits, parity
    // and stop size.
    QList<Request> requests = lineRequests(p.line(), nullptr);
    static const quint8 flows[] = {flowNone, flowXonXoff, flowHardware};
    // Handshaking 0, 1 and 2 map to none, XON/XOFF and hardware. For example, handshaking 2 sends
    // flowHardware (3).
    requests.append({Flow, flows[p.handshaking()]});
    if (Result r = ask(requests, confirmWaitMs, QStringLiteral("the port settings %1 with %2")
                                                    .arg(p.line().text(), flowName(flows[p.handshaking()])));
        !r)
        return r;

    // The lines go without waiting: a server that cannot set them (one
    // serving a pseudo-terminal) never confirms them.
    Result r = send(commandFor({Dtr, p.dtr ? dtrOn : dtrOff}));
    // Each later line is sent only if the send before it succeeded, and the first failure is what
    // gets returned.
    if (r)
        r = send(commandFor({Rts, p.rts ? rtsOn : rtsOff}));
    if (r && p.breakOn)
        r = send(commandFor({Break, breakOn}));
    return r;
}

// With old given, only the items that differ are requested. Going from 9600 8N1 to 19200 8N1
// yields just a Baud request.
QList<Rfc2217Port::Request> Rfc2217Port::lineRequests(const LineSettings &line, const LineSettings *old)
{
    QList<Request> out;
    if (!old || old->speed() != line.speed())
        out.append({Baud, quint32(line.speed())});
    if (!old || old->dataBits() != line.dataBits())
        out.append({DataSize, quint32(line.dataBits())});
    if (!old || old->parity() != line.parity())
        out.append({Parity, parityCode(line.parity())});
    if (!old || old->stopHalfBits() != line.stopHalfBits())
        out.append({StopSize, stopSizeCode(line.stopHalfBits())});
    return out;
}

// The four line items use their own commands. Flow, Dtr, Rts and Break all go as SET-CONTROL, with
// the request value already being the control code.
QByteArray Rfc2217Port::commandFor(const Request &request)
{
    switch (request.item) {
    case Baud: return Rfc2217Session::baudRate(request.value);
    case DataSize: return Rfc2217Session::command(Rfc2217Session::SetDataSize, quint8(request.value));
    case Parity: return Rfc2217Session::command(Rfc2217Session::SetParity, quint8(request.value));
    case StopSize: return Rfc2217Session::command(Rfc2217Session::SetStopSize, quint8(request.value));
    default: return Rfc2217Session::command(Rfc2217Session::SetControl, quint8(request.value));
    }
}

// Codes outside the known names are shown as numbers. Parity value 7 reads "parity code 7", and
// stop size 0 reads "stop bits code 0".
QString Rfc2217Port::describe(Item item, quint32 value)
{
    switch (item) {
    case Baud: return QStringLiteral("speed %1").arg(value);
    case DataSize: return QStringLiteral("data bits %1").arg(value);
    case Parity: {
        static const char *const names[] = {"", "none", "odd", "even", "mark", "space"};
        return value >= 1 && value <= 5 ? QStringLiteral("parity %1").arg(QLatin1String(names[value]))
                                        : QStringLiteral("parity code %1").arg(value);
    }
    case StopSize: {
        static const char *const names[] = {"", "1", "2", "1.5"};
        return value >= 1 && value <= 3 ? QStringLiteral("stop bits %1").arg(QLatin1String(names[value]))
                                        : QStringLiteral("stop bits code %1").arg(value);
    }
    case Flow: return flowName(value);
    case Dtr: return value == dtrOn ? QStringLiteral("DTR on") : QStringLiteral("DTR off");
    case Rts: return value == rtsOn ? QStringLiteral("RTS on") : QStringLiteral("RTS off");
    case Break: return value == breakOn ? QStringLiteral("break on") : QStringLiteral("break off");
    case ItemCount: break;
    }
    return QString();
}

// Sends the requests and waits until the server has answered each of them.
// A request it leaves unanswered, or answers with another value, fails.
Result Rfc2217Port::ask(const QList<Request> &requests, qint64 boundMs, const QString &subject)
{
    // Items are marked before anything is sent, so confirmation() records the first answer to each
    // one whenever it arrives. Clearing answered keeps an answer to an earlier request from
    // counting.
    for (const Request &r : requests) {
        State &s = m_items[r.item];
        s.awaiting = true;
        s.answered = false;
    }
    for (const Request &r : requests) {
        if (Result sent = send(commandFor(r)); !sent)
            return sent;
    }
    const auto allAnswered = [&] {
        for (const Request &r : requests) {
            if (!m_items[r.item].answered)
                return false;
        }
        return true;
    };
    const WaitEnd end = waitForServer(QStringLiteral("Waiting for %1 to confirm %2...").arg(url().hostAndPort(), subject),
                                      boundMs, allAnswered);
    // Cleared once the wait is over, so later confirmations update only the confirmed value and
    // not answer.
    for (const Request &r : requests)
        m_items[r.item].awaiting = false;
    if (connectionLost())
        return Result::failure(QStringLiteral("The connection to %1 was lost: %2.").arg(url().text(), lossReason()));
    if (end == WaitEnd::Cancelled)
        return Result::failure(QStringLiteral("Waiting for %1 to confirm %2 was cancelled.").arg(url().hostAndPort(), subject));

    QStringList problems;
    // Every request is checked, so one failure message lists all missing and differing answers,
    // joined by "; ".
    for (const Request &r : requests) {
        const State &s = m_items[r.item];
        if (!s.answered)
            problems.append(QStringLiteral("%1 was not confirmed").arg(describe(r.item, r.value)));
        else if (s.answer != r.value && r.item != Break)
            problems.append(QStringLiteral("%1 was answered with %2").arg(describe(r.item, r.value), describe(r.item, s.answer)));
    }
    if (problems.isEmpty())
        return Result::success();
    return Result::failure(QStringLiteral("%1 did not accept %2: %3.").arg(server(), subject, problems.join(QStringLiteral("; "))));
}

Result Rfc2217Port::applyLine(const LineSettings &line)
{
    // old is taken as the settings in force. Requests cover only the items that differ from it, so
    // equal settings send nothing and succeed.
    const LineSettings old = properties().line();
    const QList<Request> requests = lineRequests(line, &old);
    if (requests.isEmpty())
        return Result::success();
    const Result r = ask(requests, confirmWaitMs, QStringLiteral("the settings %1").arg(line.text()));
    if (r)
        return r;
    // Back to the settings in force; the refusal is what gets reported.
    if (!connectionLost()) {
        // The arguments are swapped, so every item that differed goes back with its old value.
        // These are sent without waiting for confirmation.
        for (const Request &back : lineRequests(old, &line))
            (void)send(commandFor(back));
    }
    return Result::failure(QStringLiteral("%1 The port keeps %2.").arg(r.error(), old.text()));
}

Result Rfc2217Port::applyHandshaking(int value)
{
    if (value == SerialPort::RtsXonXoff)
        return oneKindOfFlowControl();
    static const quint8 flows[] = {flowNone, flowXonXoff, flowHardware};
    // On failure, the flow control in force is sent back without waiting, unless it is Xon/RTS,
    // which has no SET-CONTROL value.
    const Result r = ask({{Flow, flows[value]}}, confirmWaitMs, flowName(flows[value]));
    if (!r && !connectionLost() && handshaking() != SerialPort::RtsXonXoff)
        (void)send(commandFor({Flow, flows[handshaking()]}));
    return r;
}

Result Rfc2217Port::applyControl(Item item, quint32 value)
{
    // A line the server has never confirmed is one it does not control:
    // the value is kept, as on a local device without modem lines.
    if (!m_items[item].confirmed.known)
        return send(commandFor({item, value}));
    return ask({{item, value}}, confirmWaitMs, describe(item, value));
}

Result Rfc2217Port::applyDtr(bool on)
{
    return applyControl(Dtr, on ? dtrOn : dtrOff);
}

Result Rfc2217Port::applyRts(bool on)
{
    return applyControl(Rts, on ? rtsOn : rtsOff);
}

Result Rfc2217Port::applyBreak(bool on)
{
    return applyControl(Break, on ? breakOn : breakOff);
}

std::optional<bool> Rfc2217Port::deviceLine(ModemLine line, QString *error) const
{
    // Until the first modem-state notification since opening, there is no state to read from.
    if (!m_modemKnown) {
        if (error)
            *error = QStringLiteral("%1 has not reported the state of the modem lines.").arg(server());
        return std::nullopt;
    }
    switch (line) {
    case ModemLine::Cd: return (m_modem & cdBit) != 0;
    case ModemLine::Cts: return (m_modem & ctsBit) != 0;
    case ModemLine::Dsr: return (m_modem & dsrBit) != 0;
    case ModemLine::Ri: return (m_modem & riBit) != 0;
    }
    return std::nullopt;
}

void Rfc2217Port::takeIncoming(const QByteArray &bytes)
{
    m_session.feed(bytes);
    // Negotiation answers go back to the server before the events are handled.
    if (const QByteArray replies = m_session.takeReplies(); !replies.isEmpty())
        (void)send(replies);
    // Events are handled in the order they arrived, and the received data is delivered after all
    // of them.
    for (const Rfc2217Session::Event &e : m_session.takeEvents()) {
        switch (e.kind) {
        case Rfc2217Session::Event::Confirmed: confirmation(e.code, e.value); break;
        case Rfc2217Session::Event::ModemState: modemState(quint8(e.value)); break;
        case Rfc2217Session::Event::LineState: lineStateNotified(quint8(e.value)); break;
        case Rfc2217Session::Event::Suspend: setOutputPaused(true); break;
        case Rfc2217Session::Event::Resume: setOutputPaused(false); break;
        }
    }
    if (const QByteArray data = m_session.takeData(); !data.isEmpty())
        deliverReceived(data);
}

void Rfc2217Port::confirmation(quint8 code, quint32 value)
{
    // ItemCount means "not tracked". Confirmations of the state masks and of purges fall through
    // and are ignored.
    Item item = ItemCount;
    switch (code) {
    case Rfc2217Session::SetBaudRate: item = Baud; break;
    case Rfc2217Session::SetDataSize: item = DataSize; break;
    case Rfc2217Session::SetParity: item = Parity; break;
    case Rfc2217Session::SetStopSize: item = StopSize; break;
    case Rfc2217Session::SetControl:
        // The value tells which control it answers. The "request" values
        // (0, 4, 7, 10) come back from a server that cannot tell.
        if ((value >= 1 && value <= 3) || (value >= 17 && value <= 19))
            item = Flow;
        else if (value == breakOn || value == breakOff)
            item = Break;
        else if (value == dtrOn || value == dtrOff)
            item = Dtr;
        else if (value == rtsOn || value == rtsOff)
            item = Rts;
        break;
    default:
        break;
    }
    if (item == ItemCount)
        return;
    State &s = m_items[item];
    // The confirmed value follows every confirmation. answer takes only the first one while a
    // request awaits it.
    s.confirmed = {true, value};
    if (s.awaiting && !s.answered) {
        s.answered = true;
        s.answer = value;
    }
}

void Rfc2217Port::modemState(quint8 bits)
{
    // The previous report is saved before it is overwritten, so the comparison below sees what was
    // reported before.
    const bool known = m_modemKnown;
    const quint8 before = m_modem;
    m_modemKnown = true;
    m_modem = bits;
    // The state is recorded even while the port is closed, but notifications are raised only while
    // it is open.
    if (!portOpen())
        return;
    // A change shows in its delta bit, or against the state reported before
    // (for a server that leaves the delta bits out).
    const auto changed = [&](quint8 delta, quint8 line) { return (bits & delta) || (known && ((before ^ bits) & line)); };
    // CD before DSR, as on the loopback device: the status bar is left
    // showing the DSR change, the line that answers DTR on a modem cable.
    if (changed(deltaCts, ctsBit))
        raiseCommEvent(EvCTS);
    if (changed(deltaCd, cdBit))
        raiseCommEvent(EvCD);
    if (changed(deltaDsr, dsrBit))
        raiseCommEvent(EvDSR);
    // One ring, at its trailing edge.
    if ((bits & ringTrailingEdge) || (known && (before & riBit) && !(bits & riBit)))
        raiseCommEvent(EvRing);
}

void Rfc2217Port::lineStateNotified(quint8 bits)
{
    if (!portOpen())
        return;
    // Each set bit raises its own notification, so one line-state report can raise several of
    // them.
    if (bits & overrunBit)
        raiseCommEvent(ErOverrun);
    if (bits & parityBit)
        raiseCommEvent(ErRxParity);
    if (bits & framingBit)
        raiseCommEvent(ErFrame);
    if (bits & breakBit)
        raiseCommEvent(ErBreak);
}
