/*
 * Builds a serial line served over TCP for one test. startLine has socat join two pty ends, linked
 * as "dev" and "far" in the temporary folder, and opens "far" for the test. startServer then
 * writes a ser2net configuration serving "dev" on a fresh port and waits until ser2net listens
 * there, which listening checks by matching the process's socket inodes against /proc/net/tcp. Any
 * failure leaves its reason in m_error, which isValid reads.
 */
#include "serialserver.h"

#include "fdio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString findProgram(const QString &name)
{
    // PATH is tried first, then the system folders, which PATH may leave out.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return path;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A process still running three seconds after terminate is killed.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Waits, serving events, until ready() holds or timeoutMs pass.
bool waitFor(const std::function<bool()> &ready, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Events are served between checks so the caller's notifiers and timers keep working, with
        // a pause of about 5 ms each round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

SerialServer::SerialServer(Mode mode, Lines lines)
    : m_mode(mode), m_lines(lines)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    if (!startLine())
        return;
    // Another test may take the port between the look and ser2net's bind:
    // then try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startServer())
            return;
    }
}

SerialServer::~SerialServer()
{
    // ser2net is stopped first, while the pty end it serves still exists, and the far end is
    // closed before socat goes.
    stop(m_ser2net);
    if (m_far >= 0)
        ::close(m_far);
    stop(m_socat);
}

QString SerialServer::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_mode == Mode::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("socket")).arg(m_port);
}

bool SerialServer::startLine()
{
    const QString socat = findProgram(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        m_error = QStringLiteral("socat is not installed (scripts/deps.sh installs it)");
        return false;
    }
    const QString dev = devicePath();
    const QString far = m_dir.filePath(QStringLiteral("far"));
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // raw and echo=0 keep the ptys from altering or echoing bytes, and each link= names a symlink
    // to one end.
    m_socat.start(socat, {QStringLiteral("pty,raw,echo=0,link=%1").arg(dev), QStringLiteral("pty,raw,echo=0,link=%1").arg(far)});
    if (!m_socat.waitForStarted(3000)
        || !waitFor([&] { return QFile::exists(dev) && QFile::exists(far); }, 3000)) {
        m_error = QStringLiteral("socat did not make the pty pair");
        return false;
    }
    // Non-blocking, so the test's reads and writes on the device side never hang. O_NOCTTY keeps
    // the pty from becoming the test's controlling terminal.
    m_far = ::open(QFile::encodeName(far).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_far < 0) {
        m_error = QStringLiteral("the far end of the pty pair cannot be opened");
        return false;
    }
    return true;
}

bool SerialServer::startServer()
{
    const QString ser2net = findProgram(QStringLiteral("ser2net"));
    if (ser2net.isEmpty()) {
        m_error = QStringLiteral("ser2net is not installed (scripts/deps.sh installs it)");
        return false;
    }
    stop(m_ser2net);
    // The port is free only at the moment it is probed, and ser2net may find it taken; the
    // constructor's retries cover that case.
    m_port = freePort();
    const QString accepter = m_mode == Mode::Rfc2217 ? QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(m_port)
                                                     : QStringLiteral("tcp,127.0.0.1,%1").arg(m_port);
    const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile yaml(config);
    if (!yaml.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("the ser2net configuration cannot be written");
        return false;
    }
    yaml.write(QStringLiteral("connection: &line\n"
                              "  accepter: %1\n"
                              "  connector: serialdev,%2,9600n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n")
                   .arg(accepter, devicePath())
                   .toUtf8());
    yaml.close();

    m_ser2net.setProcessChannelMode(QProcess::MergedChannels);
    // The preload gives the served pty modem lines, as Lines::NullModem describes. Otherwise the
    // environment is left as it is.
    if (m_lines == Lines::NullModem) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_NULLMODEM));
        m_ser2net.setProcessEnvironment(env);
    }
    m_ser2net.start(ser2net, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                              m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_ser2net.waitForStarted(3000)) {
        m_error = QStringLiteral("ser2net did not start");
        return false;
    }
    const qint64 pid = m_ser2net.processId();
    // The wait also ends when ser2net exits, so listening is asked again to tell the two cases
    // apart. On failure, ser2net's merged output goes into the error.
    if (!waitFor([&] { return listening(pid) || m_ser2net.state() == QProcess::NotRunning; }, 5000) || !listening(pid)) {
        m_error = QStringLiteral("ser2net does not listen on 127.0.0.1:%1: %2").arg(m_port).arg(QString::fromLocal8Bit(m_ser2net.readAll()));
        stop(m_ser2net);
        return false;
    }
    // Clears a reason left by an earlier failed attempt, so isValid holds.
    m_error.clear();
    return true;
}

// Whether the process holds a socket listening on 127.0.0.1 at m_port.
bool SerialServer::listening(qint64 pid) const
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Each open socket shows as a link such as socket:[12345], and the number between the brackets
    // is its inode.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.contains(QLatin1String("socket:[")))
            inodes.insert(target.section(QLatin1Char('['), 1).chopped(1));
    }
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (inodes.isEmpty() || !tcp.open(QIODevice::ReadOnly))
        return false;
    const QString local = QStringLiteral("0100007F:%1").arg(m_port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // sl local remote st ... inode (field 9); 0A is LISTEN.
        if (f.size() > 9 && QString::fromLatin1(f[1]).toUpper() == local && f[3] == "0A" && inodes.contains(QString::fromLatin1(f[9])))
            return true;
    }
    return false;
}

quint16 SerialServer::freePort()
{
    QTcpServer probe;
    // Returns 0 when no port can be had. The probe stops listening when it goes out of scope,
    // which frees the port it found.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool SerialServer::write(const QByteArray &data)
{
    return writeServing(m_far, data);
}

QByteArray SerialServer::read(int count, int timeoutMs)
{
    return readServing(m_far, count, timeoutMs);
}

QByteArray SerialServer::readAll(int timeoutMs)
{
    return readServing(m_far, INT_MAX, timeoutMs);
}

bool SerialServer::deviceTermios(termios *t) const
{
    // Uses a descriptor of its own, closed again at once. O_NONBLOCK keeps the open from waiting
    // on modem lines.
    const int fd = ::open(QFile::encodeName(devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::tcgetattr(fd, t) == 0;
    ::close(fd);
    return ok;
}

void SerialServer::stopServer()
{
    stop(m_ser2net);
}
