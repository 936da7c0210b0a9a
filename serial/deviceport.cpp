#include "serial/deviceport.h"

#include "serial/heldlocks.h"
#include "serial/linemonitor.h"
#include "serial/openfailure.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Answers of a device that lacks a control: it is not available there.
bool notSupported(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Pseudo-terminal slaves: the Unix98 majors and the old BSD one.
bool isPseudoTerminal(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return false;
    const unsigned int m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

} // namespace

DevicePort::DevicePort(const QString &path, QObject *parent)
    : BufferedPort(parent)
    , m_path(path)
{
    m_port.setReadBufferSize(0);
    connect(&m_port, &QSerialPort::readyRead, this, &DevicePort::readAvailable);
    connect(&m_port, &QSerialPort::errorOccurred, this, &DevicePort::portError);
}

DevicePort::~DevicePort()
{
    shutDown();
}

Result DevicePort::openDevice()
{
    const DeviceFacts facts;
    if (const QString refusal = OpenFailure::beforeOpening(m_path, facts); !refusal.isEmpty())
        return Result::failure(refusal);
    // One device, one owner, whatever name it is reached by: the lock file
    // is named after the device the path leads to (LCK..ttyUSB0), and the
    // descriptor holds an exclusive lock of its own, which programs that
    // leave no lock file see too.
    const QString target = facts.file(m_path).target;
    const QString device = target.isEmpty() ? m_path : target;
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString why = OpenFailure::explain(m_path, m_port.error(), m_port.errorString(), facts);
        m_port.clearError();
        return Result::failure(why);
    }
    if (::flock(int(m_port.handle()), LOCK_EX | LOCK_NB) != 0) {
        const QString system = systemError(errno);
        m_port.close();
        m_port.clearError();
        return Result::failure(OpenFailure::explain(m_path, QSerialPort::PermissionError, system, facts));
    }
    m_modemLines = true;
    m_vanishing = false;
    ++m_session;
    const PortProperties &p = properties();
    Result r = applyLine(p.line());
    if (r)
        r = applyHandshaking(p.handshaking());
    if (r)
        r = applyDtr(p.dtr);
    if (r)
        r = applyRts(p.rts);
    if (r && p.breakOn)
        r = applyBreak(true);
    if (!r) {
        m_port.close();
        return r;
    }
    m_writable = std::make_unique<QSocketNotifier>(m_port.handle(), QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &DevicePort::writable);
    const quint64 session = m_session;
    m_monitor = std::make_unique<LineMonitor>(int(m_port.handle()), [this, session](int code) {
        QMetaObject::invokeMethod(this, [this, session, code] {
            if (session == m_session && portOpen())
                raiseCommEvent(code);
        }, Qt::QueuedConnection);
    });
    // Noted for a program that has to end at once on a signal.
    m_lockSlot = HeldLocks::add(DeviceFacts::lockFileOf(::getpid(), device));
    return Result::success();
}

void DevicePort::closeDevice()
{
    m_monitor.reset();
    m_writable.reset();
    ++m_session;
    m_port.close();
    m_port.clearError();
    // Forgotten once the lock file is gone.
    HeldLocks::remove(std::exchange(m_lockSlot, 0));
}

// Speed through Qt, which knows the custom-speed calls; framing through
// termios, because Qt refuses framing that a device quietly ignores, and a
// pseudo-terminal ignores all of it (it carries bytes, not bits).
Result DevicePort::applyLine(const LineSettings &line)
{
    const auto refuse = [&](const QString &why) {
        m_port.clearError();
        // Back to the settings in force; the refusal is what gets reported.
        if (line != properties().line())
            (void)applyLine(properties().line());
        return Result::failure(QStringLiteral("The device %1 does not accept the settings %2: %3.").arg(m_path, line.text(), why));
    };
    if (!m_port.setBaudRate(line.speed()))
        return refuse(m_port.errorString());

    const int fd = int(m_port.handle());
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return refuse(systemError(errno));
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tcflag_t wanted = sizes[line.dataBits() - 5];
    switch (line.parity()) {
    case 'e': wanted |= PARENB; break;
    case 'o': wanted |= PARENB | PARODD; break;
    case 'm': wanted |= PARENB | PARODD | CMSPAR; break;
    case 's': wanted |= PARENB | CMSPAR; break;
    default: break;
    }
    if (line.stopHalfBits() > 2)
        wanted |= CSTOPB;
    t.c_cflag = (t.c_cflag & ~framing) | wanted;
    // Received bytes pass as they are; parity errors are counted and reported.
    t.c_iflag &= ~(INPCK | PARMRK);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return refuse(systemError(errno));
    if (::tcgetattr(fd, &t) == 0 && (t.c_cflag & framing) != wanted && !isPseudoTerminal(fd))
        return refuse(QStringLiteral("the device does not support this framing"));
    return Result::success();
}

Result DevicePort::applyHandshaking(int value)
{
    static const QSerialPort::FlowControl flows[] = {QSerialPort::NoFlowControl, QSerialPort::SoftwareControl,
                                                     QSerialPort::HardwareControl, QSerialPort::HardwareControl};
    if (!m_port.setFlowControl(flows[value])) {
        const QString why = m_port.errorString();
        m_port.clearError();
        return Result::failure(QStringLiteral("The device %1 does not accept flow control %2: %3.").arg(m_path, QString::number(value), why));
    }
    // Qt offers one kind of flow control at a time, and lets any received
    // byte resume output stopped by XOFF. Add XON/XOFF to RTS/CTS, and let
    // only XON resume.
    termios t{};
    const int fd = int(m_port.handle());
    if (::tcgetattr(fd, &t) == 0) {
        t.c_iflag &= ~IXANY;
        if (value == SerialPort::RtsXonXoff)
            t.c_iflag |= IXON | IXOFF;
        if (::tcsetattr(fd, TCSANOW, &t) == 0) {
            // Without RTS/CTS the line shows RTS Enable again.
            if (value == SerialPort::NoHandshaking || value == SerialPort::XonXoff)
                return setModemBit(TIOCM_RTS, properties().rts, "RTS");
            return Result::success();
        }
    }
    return Result::failure(QStringLiteral("The device %1 does not accept flow control %2: %3.")
                               .arg(m_path, QString::number(value), systemError(errno)));
}

bool DevicePort::rtsIsFlowControl() const
{
    return handshaking() == SerialPort::RtsCts || handshaking() == SerialPort::RtsXonXoff;
}

Result DevicePort::setModemBit(int bit, bool on, const char *name)
{
    if (!m_modemLines)
        return Result::success();
    if (::ioctl(int(m_port.handle()), on ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return Result::success();
    if (notSupported(errno)) {
        m_modemLines = false;
        return Result::success();
    }
    return Result::failure(QStringLiteral("Could not set %1 on %2: %3.").arg(QLatin1String(name), m_path, systemError(errno)));
}

Result DevicePort::applyDtr(bool on)
{
    return setModemBit(TIOCM_DTR, on, "DTR");
}

Result DevicePort::applyRts(bool on)
{
    // With RTS/CTS the driver raises and lowers RTS as its input buffer
    // fills and empties; lowering it by hand would stop the far end for good.
    if (rtsIsFlowControl())
        return Result::success();
    return setModemBit(TIOCM_RTS, on, "RTS");
}

Result DevicePort::applyBreak(bool on)
{
    if (::ioctl(int(m_port.handle()), on ? TIOCSBRK : TIOCCBRK) == 0 || notSupported(errno))
        return Result::success();
    return Result::failure(QStringLiteral("Could not %1 the break on %2: %3.")
                               .arg(on ? QStringLiteral("start") : QStringLiteral("end"), m_path, systemError(errno)));
}

// Hands the bytes to the driver as far as it takes them. A driver without
// room answers EAGAIN: the rest waits in the port for the descriptor to
// become writable. Any other answer is the device's loss.
Result DevicePort::writeDevice(QByteArrayView data, qsizetype *taken)
{
    *taken = 0;
    if (m_vanishing)
        return Result::success();
    const int fd = int(m_port.handle());
    while (*taken < data.size()) {
        const ssize_t n = ::write(fd, data.data() + *taken, size_t(data.size() - *taken));
        if (n > 0) {
            *taken += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            m_writable->setEnabled(true);
            return Result::success();
        }
        startLoss();
        return Result::success();
    }
    return Result::success();
}

// What QSerialPort read, and what the device has besides: a fast sender
// fills the driver's small buffer (a few kilobytes a read) again at once, so
// reading on until the device has nothing more (or the block is large) saves
// a wake-up of the event loop and a pass down the receive path for every few
// kilobytes. An error or a
// hang-up met here stops the reading; QSerialPort finds it again at once and
// reports it.
void DevicePort::readAvailable()
{
    QByteArray block = m_port.readAll();
    const int fd = int(m_port.handle());
    while (!m_vanishing && fd >= 0 && block.size() < maxReadBlock) {
        const qsizetype had = block.size();
        const qsizetype room = std::min<qsizetype>(readStep, maxReadBlock - had);
        block.resize(had + room);
        const ssize_t n = ::read(fd, block.data() + had, size_t(room));
        block.resize(had + std::max<ssize_t>(n, 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
    }
    received(block);
}

void DevicePort::writable()
{
    m_writable->setEnabled(false);
    deviceHasRoom();
}

std::optional<int> DevicePort::deviceOutQueue(QString *) const
{
    int driverQueue = 0;
    if (::ioctl(int(m_port.handle()), TIOCOUTQ, &driverQueue) != 0)
        driverQueue = 0;   // not reported: the port counts the waiting bytes alone
    return driverQueue;
}

std::optional<bool> DevicePort::deviceLine(ModemLine line, QString *error) const
{
    int bits = 0;
    if (m_modemLines && ::ioctl(int(m_port.handle()), TIOCMGET, &bits) == 0) {
        switch (line) {
        case ModemLine::Cd: return (bits & TIOCM_CD) != 0;
        case ModemLine::Cts: return (bits & TIOCM_CTS) != 0;
        case ModemLine::Dsr: return (bits & TIOCM_DSR) != 0;
        case ModemLine::Ri: return (bits & TIOCM_RI) != 0;
        }
    }
    if (error)
        *error = QStringLiteral("The device %1 does not report its modem lines.").arg(m_path);
    return std::nullopt;
}

// A hung-up device makes QSerialPort report the error again on every pass of
// the event loop; the first report starts the loss, the rest are ignored. A
// read that merely found nothing is no loss: only a device that hung up,
// failed or vanished is.
void DevicePort::portError(QSerialPort::SerialPortError error)
{
    if (!portOpen() || m_vanishing)
        return;
    const bool lost = error == QSerialPort::ResourceError
        || ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && deviceGone());
    if (!lost) {
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError)
            m_port.clearError();
        return;
    }
    startLoss();
}

bool DevicePort::deviceGone() const
{
    pollfd p{int(m_port.handle()), POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || !QFileInfo::exists(m_path);
}

void DevicePort::startLoss()
{
    if (m_vanishing)
        return;
    m_vanishing = true;
    // Close outside the notification that found the loss.
    QMetaObject::invokeMethod(this, &DevicePort::vanish, Qt::QueuedConnection);
}

void DevicePort::vanish()
{
    if (!portOpen())
        return;
    received(m_port.readAll());
    deviceVanished(QStringLiteral("The device %1 is no longer available; the port was closed.").arg(m_path));
}
