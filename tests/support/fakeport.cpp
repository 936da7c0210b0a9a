#include "fakeport.h"

FakePort::FakePort(QObject *parent) : SerialPort(parent)
{
    setObjectName(QStringLiteral("serialComm1"));
}

Result FakePort::failIf(const char *op) const
{
    const auto it = failures.constFind(QString::fromLatin1(op));
    return it == failures.cend() ? Result::success() : Result::failure(*it);
}

Result FakePort::setPortOpen(bool open)
{
    if (open == m_open)
        return open ? Result::failure(QStringLiteral("Port already open")) : Result::success();
    if (Result r = failIf(open ? "open" : "close"); !r)
        return r;
    m_open = open;
    ++(open ? openCount : closeCount);
    if (!open)
        queued = 0;
    return Result::success();
}

Result FakePort::setCommPort(int number)
{
    if (Result r = failIf("commport"); !r)
        return r;
    if (number < 1 || number > 16)
        return Result::failure(QStringLiteral("Invalid port number"));
    if (m_open)
        return Result::failure(QStringLiteral("Port already open"));
    m_commPort = number;
    return Result::success();
}

Result FakePort::setSettings(const QString &settings)
{
    if (Result r = failIf("settings"); !r)
        return r;
    if (refusedSettings.contains(settings))
        return Result::failure(QStringLiteral("Invalid property value"));
    const QStringList f = settings.split(QLatin1Char(','));
    if (f.size() != 4 || f[1].size() != 1)
        return Result::failure(QStringLiteral("Invalid property value"));
    m_settings = f[0] + QLatin1Char(',') + f[1].toLower() + QLatin1Char(',') + f[2] + QLatin1Char(',') + f[3];
    return Result::success();
}

Result FakePort::setHandshaking(int value)
{
    if (Result r = failIf("handshaking"); !r)
        return r;
    if (value < 0 || value > 3)
        return Result::failure(QStringLiteral("Invalid property value"));
    m_handshaking = value;
    return Result::success();
}

Result FakePort::setDtrEnable(bool on)
{
    if (Result r = failIf("dtr"); !r)
        return r;
    m_dtr = on;
    return Result::success();
}

Result FakePort::setRtsEnable(bool on)
{
    m_rts = on;
    return Result::success();
}

Result FakePort::setBreak(bool on)
{
    if (Result r = failIf("break"); !r)
        return r;
    m_break = on;
    return Result::success();
}

Result FakePort::setNullDiscard(bool on)
{
    if (Result r = failIf("nulldiscard"); !r)
        return r;
    m_nullDiscard = on;
    return Result::success();
}

Result FakePort::setParityReplace(const QString &text)
{
    if (Result r = failIf("parityreplace"); !r)
        return r;
    m_parityReplace = text.left(1);
    return Result::success();
}

static Result checkShort(int value)
{
    if (value < -32768 || value > 32767)
        return Result::failure(QStringLiteral("Overflow"));
    return Result::success();
}

Result FakePort::setInputLen(int value)
{
    if (Result r = failIf("inputlen"); !r)
        return r;
    if (Result r = checkShort(value); !r)
        return r;
    if (value < 0)
        return Result::failure(QStringLiteral("Invalid property value"));
    m_inputLen = value;
    return Result::success();
}

Result FakePort::setRThreshold(int value)
{
    if (Result r = failIf("rthreshold"); !r)
        return r;
    if (Result r = checkShort(value); !r)
        return r;
    if (value < 0)
        return Result::failure(QStringLiteral("Invalid property value"));
    m_rThreshold = value;
    return Result::success();
}

Result FakePort::setSThreshold(int value)
{
    if (Result r = failIf("sthreshold"); !r)
        return r;
    if (Result r = checkShort(value); !r)
        return r;
    if (value < 0)
        return Result::failure(QStringLiteral("Invalid property value"));
    m_sThreshold = value;
    return Result::success();
}

Result FakePort::setInputMode(int value)
{
    m_inputMode = value;
    return Result::success();
}

Result FakePort::setInBufferSize(int value)
{
    m_inBufferSize = value;
    return Result::success();
}

Result FakePort::setOutBufferSize(int value)
{
    m_outBufferSize = value;
    return Result::success();
}

QByteArray FakePort::input()
{
    const int n = m_inputLen > 0 ? qMin<int>(m_inputLen, m_inbox.size()) : m_inbox.size();
    QByteArray out = m_inbox.left(n);
    m_inbox.remove(0, n);
    return out;
}

Result FakePort::output(const QByteArray &data)
{
    if (!m_open)
        return Result::failure(QStringLiteral("Operation valid only when the port is open"));
    if (Result r = failIf("output"); !r)
        return r;
    writes.append(data);
    writeTimes.append(clockMs ? *clockMs : 0);
    if (holdOutput)
        queued += data.size();
    return Result::success();
}

std::optional<int> FakePort::outBufferCount(QString *error) const
{
    Result r = failIf("outbuffercount");
    if (r && !m_open)
        r = Result::failure(QStringLiteral("Operation valid only when the port is open"));
    if (!r) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return queued;
}

static std::optional<bool> line(const std::optional<bool> &v, bool open, QString *error)
{
    if (!open || !v) {
        if (error)
            *error = open ? QStringLiteral("The device cannot report this line") : QStringLiteral("Operation valid only when the port is open");
        return std::nullopt;
    }
    return v;
}

std::optional<bool> FakePort::cdHolding(QString *error) const { return line(cd, m_open, error); }
std::optional<bool> FakePort::ctsHolding(QString *error) const { return line(cts, m_open, error); }
std::optional<bool> FakePort::dsrHolding(QString *error) const { return line(dsr, m_open, error); }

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
    raiseCommEvent(EvReceive);
}

void FakePort::loseDevice(const QString &message)
{
    m_open = false;
    queued = 0;
    QMetaObject::invokeMethod(this, [this, message] { emit deviceLost(message); }, Qt::QueuedConnection);
}
