/*
 * Implements a SerialPort for tests: writes are recorded instead of sent, received bytes wait in
 * an inbox that input() drains, and any operation named in failures returns that message. A
 * receive notification is raised only when the inbox reaches the receive threshold and none is
 * already pending. Device loss is staged through queued invocations, so the close and deviceLost
 * arrive from the event loop rather than inside the call that caused them.
 */
#include "fakeport.h"

#include <utility>

FakePort::FakePort(QObject *parent) : SerialPort(parent)
{
    setObjectName(QStringLiteral("serialComm1"));
    // As on the real ports: one receive notification waits at a time, and
    // bytes left after a read raise the next one.
    connect(this, &SerialPort::commNotification, this, [this](int code) {
        // The flag is cleared only once the notification is delivered, which keeps
        // raiseReceiveIfDue from stacking a second one while the first is still queued.
        if (code == EvReceive)
            m_receivePending = false;
    });
}

void FakePort::raiseReceiveIfDue()
{
    // A threshold below 1 turns the notification off. With threshold 4, three waiting bytes raise
    // nothing and a fourth raises it.
    if (rThreshold() < 1 || m_inbox.size() < rThreshold() || m_receivePending)
        return;
    m_receivePending = true;
    raiseCommEvent(EvReceive);
}

Result FakePort::failIf(const char *op) const
{
    const auto it = failures.constFind(QString::fromLatin1(op));
    // With failures["open"] = "Busy", failIf("open") returns a failure carrying Busy; a key that
    // is absent succeeds.
    return it == failures.cend() ? Result::success() : Result::failure(*it);
}

Result FakePort::setPortOpen(bool open)
{
    // Asking for the state already held succeeds without running duringOpen, failing, counting or
    // emitting.
    if (open == m_open)
        return Result::success();
    // duringOpen runs before the failure check, so a test can serve events while opening and still
    // have the open fail afterwards.
    if (open && duringOpen) {
        m_opening = true;
        duringOpen();
        m_opening = false;
    }
    if (Result r = failIf(open ? "open" : "close"); !r)
        return r;
    m_open = open;
    // A deliberate open or close clears the loss flag that loseDevice set.
    m_lost = false;
    ++(open ? openCount : closeCount);
    // Closing empties both output counters.
    if (!open)
        queued = held = 0;
    emit openChanged(open);
    return Result::success();
}

Result FakePort::applyProperty(Property which, const PortProperties &next)
{
    switch (which) {
    case Property::CommPort: return failIf("commport");
    case Property::Settings:
        for (const QString &refused : refusedSettings) {
            // Refused texts match without regard to case and are checked before the "settings"
            // failure key.
            if (refused.compare(next.line().text(), Qt::CaseInsensitive) == 0)
                return Result::failure(QStringLiteral("Invalid property value"));
        }
        return failIf("settings");
    case Property::Handshaking: return failIf("handshaking");
    case Property::Dtr: return failIf("dtr");
    case Property::Break: return failIf("break");
    case Property::NullDiscard: return failIf("nulldiscard");
    case Property::ParityReplace: return failIf("parityreplace");
    case Property::InputLen: return failIf("inputlen");
    case Property::RThreshold: return failIf("rthreshold");
    case Property::SThreshold: return failIf("sthreshold");
    // Properties without a failure key are always accepted.
    default: return Result::success();
    }
}

QByteArray FakePort::input()
{
    // As on the real ports, a read with InputLen 0 takes every byte waiting.
    const int n = inputLen() > 0 ? qMin<int>(inputLen(), m_inbox.size()) : int(m_inbox.size());
    QByteArray out = m_inbox.left(n);
    m_inbox.remove(0, n);
    // Bytes left after a short read raise the next notification if they still reach the threshold.
    raiseReceiveIfDue();
    return out;
}

Result FakePort::writeData(const QByteArray &data)
{
    // After breakConnection every write fails with its error. The first write that finds a message
    // still pending also queues the close, and later writes only fail until that queued close
    // clears the error.
    if (!m_breakError.isEmpty()) {
        if (!m_breakMessage.isEmpty())
            closeBroken();
        return Result::failure(m_breakError);
    }
    if (Result r = failIf("output"); !r)
        return r;
    writes.append(data);
    // Without a clock, every recorded time is 0.
    writeTimes.append(clockMs ? *clockMs : 0);
    if (holdOutput)
        queued += data.size();
    if (holdRoom)
        held += data.size();
    return Result::success();
}

std::optional<int> FakePort::queuedOutput(QString *error) const
{
    if (Result r = failIf("outbuffercount"); !r) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    // Held bytes count in the queue too: 3 queued plus 2 held reports 5.
    return queued + held;
}

std::optional<bool> FakePort::lineState(ModemLine line, QString *error) const
{
    const std::optional<bool> &v = line == ModemLine::Cd    ? cd
                                   : line == ModemLine::Cts ? cts
                                   : line == ModemLine::Dsr ? dsr
                                                            : ri;
    // An unset line gives no value, and the message is written only if the caller passed a place
    // for it.
    if (!v && error)
        *error = QStringLiteral("The device cannot report this line");
    return v;
}

QByteArray FakePort::written() const
{
    QByteArray all;
    for (const QByteArray &w : writes)
        all += w;
    return all;
}

void FakePort::receive(const QByteArray &data)
{
    m_inbox += data;
    raiseReceiveIfDue();
}

void FakePort::breakConnection(const QString &writeError, const QString &message, bool byWrite)
{
    // Setting the error makes lossComing() true while the port is still open.
    m_breakError = writeError;
    m_breakMessage = message;
    if (!byWrite)
        closeBroken();
}

void FakePort::closeBroken()
{
    // The message is taken out now, so no later write queues the close a second time. The error
    // stays set until the queued call runs, so writes made before then still fail.
    QMetaObject::invokeMethod(
        this,
        [this, message = std::exchange(m_breakMessage, QString())] {
            m_breakError.clear();
            loseDevice(message);
        },
        Qt::QueuedConnection);
}

void FakePort::loseDevice(const QString &message)
{
    // The port counts as closed and lost at once, but deviceLost is emitted only from the event
    // loop, after the caller has returned.
    m_open = false;
    m_lost = true;
    queued = held = 0;
    QMetaObject::invokeMethod(this, [this, message] { emit deviceLost(message); }, Qt::QueuedConnection);
}
