#include "serial/bufferedport.h"

#include <utility>

BufferedPort::BufferedPort(QObject *parent)
    : SerialPort(parent)
{
    // Connected first, so it runs before any handler: from here on a new
    // arrival may queue the next receive notification.
    connect(this, &SerialPort::commNotification, this, [this](int code) {
        if (code == EvReceive)
            m_receivePending = false;
    });
    m_sendWatch.setInterval(10);
    connect(&m_sendWatch, &QTimer::timeout, this, &BufferedPort::outputLevelChanged);
}

void BufferedPort::configure(const PortProperties &properties)
{
    if (!m_open)
        takeProperties(properties);
}

Result BufferedPort::setPortOpen(bool open)
{
    if (open == m_open)
        return Result::success();
    if (open) {
        m_inbox.clear();
        dropHeldOutput();
        m_lossPending = false;
        m_receivePending = false;
        if (Result r = openDevice(); !r)
            return r;
        m_open = true;
        m_lost = false;
        m_outLevel = 0;
        emit openChanged(true);
        return Result::success();
    }
    shutDown();
    m_inbox.clear();
    emit openChanged(false);
    return Result::success();
}

void BufferedPort::shutDown()
{
    m_sendWatch.stop();
    dropHeldOutput();
    if (m_open) {
        m_open = false;
        closeDevice();
    }
}

Result BufferedPort::applyProperty(Property which, const PortProperties &next)
{
    switch (which) {
    case Property::RThreshold:
        raiseReceiveIfDue(next.rThreshold());
        return Result::success();
    case Property::SThreshold:
        followOutputLevel(next.sThreshold());
        return Result::success();
    default:
        break;
    }
    if (!m_open)
        return Result::success();
    switch (which) {
    case Property::Settings: return applyLine(next.line());
    case Property::Handshaking: return applyHandshaking(next.handshaking());
    case Property::Dtr: return applyDtr(next.dtr);
    case Property::Rts: return applyRts(next.rts);
    case Property::Break: return applyBreak(next.breakOn);
    default: return Result::success();
    }
}

QByteArray BufferedPort::input()
{
    const int limit = inputLen();
    QByteArray out;
    if (limit <= 0 || m_inbox.size() <= limit) {
        out = std::exchange(m_inbox, QByteArray());   // all of it, without a copy
    } else {
        out = m_inbox.left(limit);
        m_inbox.remove(0, out.size());
    }
    raiseReceiveIfDue(rThreshold());
    if (!out.isEmpty())
        inputTaken();
    return out;
}

Result BufferedPort::writeData(const QByteArray &data)
{
    if (data.isEmpty())
        return Result::success();
    // Behind what waits, so nothing overtakes; what the device takes now
    // leaves the moment a command's pause ends.
    m_held.append(data);
    const Result r = moveHeldOutput();
    outputLevelChanged();
    return r;
}

void BufferedPort::deviceHasRoom()
{
    if (!m_open || m_heldFrom == m_held.size())
        return;
    // A failure here has no writer to tell: the device reports its loss.
    (void)moveHeldOutput();
    outputLevelChanged();
}

// One hand-over: a device that takes less than all says when it has room.
Result BufferedPort::moveHeldOutput()
{
    qsizetype taken = 0;
    const Result r = writeDevice(QByteArrayView(m_held).sliced(m_heldFrom), &taken);
    if (!r) {
        dropHeldOutput();
        return r;
    }
    m_heldFrom += qBound<qsizetype>(0, taken, m_held.size() - m_heldFrom);
    if (m_heldFrom == m_held.size()) {
        dropHeldOutput();
    } else if (m_heldFrom > 65536 && m_heldFrom * 2 > m_held.size()) {
        // Drop what has gone once it is most of the buffer.
        m_held.remove(0, m_heldFrom);
        m_heldFrom = 0;
    }
    return Result::success();
}

void BufferedPort::dropHeldOutput()
{
    m_held.clear();
    m_heldFrom = 0;
}

std::optional<int> BufferedPort::queuedOutput(QString *error) const
{
    const std::optional<int> device = deviceOutQueue(error);
    if (!device)
        return std::nullopt;
    return heldOutput() + *device;
}

void BufferedPort::received(QByteArray bytes)
{
    if (nullDiscard())
        bytes.removeIf([](char c) { return c == 0; });
    // An empty inbox takes the block as it is, without a copy.
    if (m_inbox.isEmpty())
        m_inbox = std::move(bytes);
    else
        m_inbox += bytes;
    raiseReceiveIfDue(rThreshold());
}

void BufferedPort::raiseReceiveIfDue(int threshold)
{
    if (threshold < 1 || m_inbox.size() < threshold || m_receivePending || !(m_open || m_lossPending))
        return;
    m_receivePending = true;
    raiseCommEvent(EvReceive);
}

void BufferedPort::outputLevelChanged()
{
    followOutputLevel(sThreshold());
}

void BufferedPort::followOutputLevel(int threshold)
{
    if (!m_open) {
        m_sendWatch.stop();
        return;
    }
    const int level = heldOutput() + deviceOutQueue(nullptr).value_or(0);
    if (threshold > 0 && m_outLevel >= threshold && level < threshold)
        raiseCommEvent(EvSend);
    m_outLevel = level;
    if (threshold > 0 && level >= threshold) {
        if (!m_sendWatch.isActive())
            m_sendWatch.start();
    } else {
        m_sendWatch.stop();
    }
}

void BufferedPort::deviceVanished(const QString &message)
{
    if (!m_open || m_lossPending)
        return;
    shutDown();
    m_lost = true;
    m_lossPending = true;
    m_lossMessage = message;
    m_lossMark = m_inbox.size();
    raiseReceiveIfDue(rThreshold());
    QMetaObject::invokeMethod(this, &BufferedPort::continueLoss, Qt::QueuedConnection);
}

// Runs after each receive notification of a lost device: while the handler
// keeps taking bytes the loss waits, so the last of them reach it first.
void BufferedPort::continueLoss()
{
    if (!m_lossPending)
        return;
    if (!m_inbox.isEmpty() && m_inbox.size() < m_lossMark) {
        m_lossMark = m_inbox.size();
        QMetaObject::invokeMethod(this, &BufferedPort::continueLoss, Qt::QueuedConnection);
        return;
    }
    m_lossPending = false;
    emit deviceLost(m_lossMessage);
}
