#include "serial/bufferedport.h"

namespace {

const QString notOpen = QStringLiteral("The port is not open.");

std::optional<bool> closedAnswer(QString *error)
{
    if (error)
        *error = notOpen;
    return std::nullopt;
}

} // namespace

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
        m_props = properties;
}

Result BufferedPort::setPortOpen(bool open)
{
    if (open == m_open)
        return Result::success();
    if (open) {
        m_inbox.clear();
        m_lossPending = false;
        m_receivePending = false;
        if (Result r = openDevice(); !r)
            return r;
        m_open = true;
        m_outLevel = 0;
        return Result::success();
    }
    shutDown();
    m_inbox.clear();
    return Result::success();
}

void BufferedPort::shutDown()
{
    m_sendWatch.stop();
    if (m_open) {
        m_open = false;
        closeDevice();
    }
}

Result BufferedPort::change(const std::function<Result(PortProperties &)> &set,
                            const std::function<Result(const PortProperties &)> &apply)
{
    PortProperties next = m_props;
    if (Result r = set(next); !r)
        return r;
    if (m_open && apply) {
        if (Result r = apply(next); !r)
            return r;
    }
    m_props = next;
    return Result::success();
}

Result BufferedPort::setCommPort(int number)
{
    return change([&](PortProperties &p) { return p.setCommPort(number); });
}

Result BufferedPort::setSettings(const QString &settings)
{
    return change([&](PortProperties &p) { return p.setSettings(settings); },
                  [this](const PortProperties &p) { return applyLine(p.line()); });
}

Result BufferedPort::setHandshaking(int value)
{
    return change([&](PortProperties &p) { return p.setHandshaking(value); },
                  [this](const PortProperties &p) { return applyHandshaking(p.handshaking()); });
}

Result BufferedPort::setDtrEnable(bool on)
{
    return change([&](PortProperties &p) { p.dtr = on; return Result::success(); },
                  [&](const PortProperties &) { return applyDtr(on); });
}

Result BufferedPort::setRtsEnable(bool on)
{
    return change([&](PortProperties &p) { p.rts = on; return Result::success(); },
                  [&](const PortProperties &) { return applyRts(on); });
}

Result BufferedPort::setBreak(bool on)
{
    return change([&](PortProperties &p) { p.breakOn = on; return Result::success(); },
                  [&](const PortProperties &) { return applyBreak(on); });
}

Result BufferedPort::setNullDiscard(bool on)
{
    return change([&](PortProperties &p) { p.nullDiscard = on; return Result::success(); });
}

Result BufferedPort::setParityReplace(const QString &text)
{
    return change([&](PortProperties &p) { return p.setParityReplace(text); });
}

Result BufferedPort::setInputLen(int value)
{
    return change([&](PortProperties &p) { return p.setInputLen(value); });
}

Result BufferedPort::setRThreshold(int value)
{
    const Result r = change([&](PortProperties &p) { return p.setRThreshold(value); });
    raiseReceiveIfDue();
    return r;
}

Result BufferedPort::setSThreshold(int value)
{
    const Result r = change([&](PortProperties &p) { return p.setSThreshold(value); });
    outputLevelChanged();
    return r;
}

Result BufferedPort::setInputMode(int value)
{
    return change([&](PortProperties &p) { return p.setInputMode(value); });
}

Result BufferedPort::setInBufferSize(int value)
{
    return change([&](PortProperties &p) { return p.setInBufferSize(value); });
}

Result BufferedPort::setOutBufferSize(int value)
{
    return change([&](PortProperties &p) { return p.setOutBufferSize(value); });
}

QByteArray BufferedPort::input()
{
    const int limit = m_props.inputLen() > 0 ? m_props.inputLen() : maxInputBlock;
    QByteArray out = m_inbox.left(limit);
    m_inbox.remove(0, out.size());
    raiseReceiveIfDue();
    return out;
}

Result BufferedPort::output(const QByteArray &data)
{
    if (!m_open)
        return Result::failure(QStringLiteral("Data cannot be written: the port is not open."));
    if (data.isEmpty())
        return Result::success();
    const Result r = writeDevice(data);
    outputLevelChanged();
    return r;
}

std::optional<int> BufferedPort::outBufferCount(QString *error) const
{
    if (!m_open) {
        if (error)
            *error = notOpen;
        return std::nullopt;
    }
    return deviceOutQueue(error);
}

std::optional<bool> BufferedPort::cdHolding(QString *error) const
{
    return m_open ? deviceLine(ModemLine::Cd, error) : closedAnswer(error);
}

std::optional<bool> BufferedPort::ctsHolding(QString *error) const
{
    return m_open ? deviceLine(ModemLine::Cts, error) : closedAnswer(error);
}

std::optional<bool> BufferedPort::dsrHolding(QString *error) const
{
    return m_open ? deviceLine(ModemLine::Dsr, error) : closedAnswer(error);
}

void BufferedPort::received(QByteArray bytes)
{
    if (m_props.nullDiscard)
        bytes.removeIf([](char c) { return c == 0; });
    m_inbox += bytes;
    raiseReceiveIfDue();
}

void BufferedPort::raiseReceiveIfDue()
{
    const int threshold = m_props.rThreshold();
    if (threshold < 1 || m_inbox.size() < threshold || m_receivePending || !(m_open || m_lossPending))
        return;
    m_receivePending = true;
    raiseCommEvent(EvReceive);
}

void BufferedPort::outputLevelChanged()
{
    if (!m_open) {
        m_sendWatch.stop();
        return;
    }
    const int level = deviceOutQueue(nullptr).value_or(0);
    const int threshold = m_props.sThreshold();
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
    m_lossPending = true;
    m_lossMessage = message;
    m_lossMark = m_inbox.size();
    raiseReceiveIfDue();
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
