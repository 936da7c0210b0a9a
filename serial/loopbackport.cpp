#include "serial/loopbackport.h"

#include <algorithm>

LoopbackPort::LoopbackPort(QObject *parent)
    : BufferedPort(parent)
{
    m_pacer.setTimerType(Qt::PreciseTimer);
    connect(&m_pacer, &QTimer::timeout, this, &LoopbackPort::pace);
}

LoopbackPort::~LoopbackPort()
{
    shutDown();
}

Result LoopbackPort::openDevice()
{
    m_line.clear();
    m_stopped = false;
    m_rtsFlow = properties().handshaking() == RtsCts || properties().handshaking() == RtsXonXoff;
    restartPacing(properties().line());
    return Result::success();
}

void LoopbackPort::closeDevice()
{
    m_pacer.stop();
    m_line.clear();
}

// A pacing run counts bytes against the time since it started; a new speed
// starts a new run from the bytes still queued.
void LoopbackPort::restartPacing(const LineSettings &line)
{
    const double bitsPerSecond = line.speed();
    m_bytesPerNs = bitsPerSecond / line.bitsPerByte() / 1e9;
    m_since.start();
    m_movedSince = 0;
    // Tick about once per byte time, but no faster than every 2 ms and no
    // slower than every 5 ms: each tick moves all bytes due by then.
    const double byteMs = 1e-6 / m_bytesPerNs;
    m_pacer.setInterval(std::clamp(int(byteMs), 2, 5));
}

Result LoopbackPort::applyLine(const LineSettings &line)
{
    pace();
    restartPacing(line);
    if (!m_line.isEmpty())
        m_pacer.start();
    return Result::success();
}

Result LoopbackPort::applyHandshaking(int value)
{
    pace();
    m_rtsFlow = value == RtsCts || value == RtsXonXoff;
    inputTaken();
    return Result::success();
}

bool LoopbackPort::rtsLine() const
{
    return m_rtsFlow ? unreadInput() < inBufferSize() : properties().rts;
}

// Room was made in the input buffer (or the flow control changed): output
// held by the lowered line goes on.
void LoopbackPort::inputTaken()
{
    if (!m_stopped || !portOpen() || (m_rtsFlow && !rtsLine()))
        return;
    m_stopped = false;
    restartPacing(properties().line());
    if (!m_line.isEmpty())
        m_pacer.start();
}

Result LoopbackPort::applyDtr(bool on)
{
    // CD first, so that the status bar is left showing the DSR change, the
    // line that answers DTR on a modem cable.
    if (on != properties().dtr) {
        raiseCommEvent(EvCD);
        raiseCommEvent(EvDSR);
    }
    return Result::success();
}

Result LoopbackPort::applyRts(bool on)
{
    // Under RTS/CTS the port drives the line; RTS Enable is a value only.
    if (on != properties().rts && !m_rtsFlow)
        raiseCommEvent(EvCTS);
    return Result::success();
}

Result LoopbackPort::applyBreak(bool on)
{
    if (on && !properties().breakOn)
        raiseCommEvent(ErBreak);
    return Result::success();
}

Result LoopbackPort::writeDevice(QByteArrayView data, qsizetype *taken)
{
    *taken = qBound<qsizetype>(0, outBufferSize() - m_line.size(), data.size());
    if (*taken == 0)
        return Result::success();
    // An idle line starts a new pacing run; one under way goes on counting.
    if (!m_pacer.isActive() && !m_stopped) {
        m_since.start();
        m_movedSince = 0;
    }
    m_line += data.first(*taken);
    if (!m_pacer.isActive() && !m_stopped)
        m_pacer.start();
    return Result::success();
}

std::optional<bool> LoopbackPort::deviceLine(ModemLine line, QString *) const
{
    // DTR loops to DSR and CD, RTS to CTS; nothing drives RI.
    switch (line) {
    case ModemLine::Cts: return rtsLine();
    case ModemLine::Cd:
    case ModemLine::Dsr: return properties().dtr;
    case ModemLine::Ri: return false;
    }
    return std::nullopt;
}

void LoopbackPort::pace()
{
    if (m_line.isEmpty()) {
        m_pacer.stop();
        return;
    }
    const auto due = qint64(double(m_since.nsecsElapsed()) * m_bytesPerNs);
    qsizetype count = std::min<qint64>(due - m_movedSince, m_line.size());
    if (m_rtsFlow) {
        // Bytes move only while CTS is up, and no more than the input
        // buffer has room for.
        count = std::min<qint64>(count, inBufferSize() - unreadInput());
        if (count <= 0 && !rtsLine()) {
            m_stopped = true;
            m_pacer.stop();
            return;
        }
    }
    if (count <= 0)
        return;
    m_movedSince += count;
    const QByteArray arrived = m_line.left(count);
    m_line.remove(0, count);
    // Bytes waiting for room join the line in the same pacing run.
    deviceHasRoom();
    if (m_line.isEmpty())
        m_pacer.stop();
    received(arrived);
    outputLevelChanged();
}
