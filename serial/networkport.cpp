#include "serial/networkport.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <utility>

namespace {

// A closed port's connection gets this long to hand its last bytes over.
constexpr int lingerMs = 3000;
// Most bytes of waiting data encoded for one hand-over to the socket.
constexpr qsizetype sendPiece = 64 * 1024;

} // namespace

NetworkPort::NetworkPort(const DeviceUrl &url, Clock &clock, WaitBox &waitBox, QObject *parent)
    : BufferedPort(parent), m_url(url), m_clock(clock), m_waitBox(waitBox)
{
}

NetworkPort::~NetworkPort()
{
    shutDown();
    dropSocket();
}

QString NetworkPort::server() const
{
    return QStringLiteral("The server at %1").arg(m_url.hostAndPort());
}

qint64 NetworkPort::openingTimeLeft() const
{
    return qMax<qint64>(0, m_openingDeadline - m_clock.nowMs());
}

Result NetworkPort::openDevice()
{
    dropSocket();
    m_unsent.clear();
    m_messages.clear();
    m_dataSent = 0;
    m_early.clear();
    m_paused = false;
    m_lost = false;
    m_vanishing = false;
    m_lossReason.clear();

    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *socket = m_socket.get();
    connect(socket, &QTcpSocket::readyRead, this, &NetworkPort::readIncoming);
    connect(socket, &QTcpSocket::errorOccurred, this, &NetworkPort::socketError);
    connect(socket, &QTcpSocket::disconnected, this, &NetworkPort::socketClosed);

    m_opening = true;
    m_openingDeadline = m_clock.nowMs() + connectWaitMs;
    socket->connectToHost(m_url.host(), m_url.port());
    const WaitEnd end = waitForServer(QStringLiteral("Connecting to %1...").arg(m_url.text()), connectWaitMs,
                                      [socket] { return socket->state() == QAbstractSocket::ConnectedState; });
    Result r;
    if (m_lost)
        r = Result::failure(QStringLiteral("Could not connect to %1: %2.").arg(m_url.text(), m_lossReason));
    else if (end == WaitEnd::TimedOut)
        r = Result::failure(QStringLiteral("%1 did not answer within %2 seconds. Check the address, and that the server is running and reachable.")
                                .arg(m_url.text()).arg(connectWaitMs / 1000));
    else if (end == WaitEnd::Cancelled)
        r = Result::failure(QStringLiteral("Connecting to %1 was cancelled.").arg(m_url.text()));
    if (r) {
        // Commands and keys go out the moment they are written.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Bytes go to the system's socket here, as far as it takes them, so
        // that what it cannot take yet waits in the port, counted.
        m_writable = std::make_unique<QSocketNotifier>(socket->socketDescriptor(), QSocketNotifier::Write);
        m_writable->setEnabled(false);
        connect(m_writable.get(), &QSocketNotifier::activated, this, &NetworkPort::writable);
        r = startSession();
    }
    // A connection that ended while the session started (a server that
    // takes the connection and closes it at once) is no open port.
    if (r && m_lost)
        r = Result::failure(QStringLiteral("Could not open %1: %2.").arg(m_url.text(), m_lossReason));
    m_opening = false;
    if (!r) {
        dropSocket();
        return r;
    }
    // Data that came with the server's first answers is handed over once
    // the port counts as open.
    QMetaObject::invokeMethod(this, [this] { deliverReceived({}); }, Qt::QueuedConnection);
    return Result::success();
}

WaitEnd NetworkPort::waitForServer(const QString &text, qint64 boundMs, const std::function<bool()> &done)
{
    return waitBounded(m_clock, m_waitBox, text, boundMs, [this, &done] { return m_lost || done(); });
}

void NetworkPort::closeDevice()
{
    m_writable.reset();
    std::unique_ptr<QTcpSocket> socket = std::move(m_socket);
    m_unsent.clear();
    m_messages.clear();
    m_early.clear();
    if (!socket)
        return;
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket.release()->deleteLater();
        return;
    }
    // The bytes the socket still holds go out while it closes; it goes away
    // by itself once closed, or after a while.
    QTcpSocket *closing = socket.release();
    closing->setParent(QCoreApplication::instance());
    connect(closing, &QTcpSocket::disconnected, closing, &QObject::deleteLater);
    QTimer::singleShot(lingerMs, closing, [closing] {
        closing->abort();
        closing->deleteLater();
    });
}

void NetworkPort::dropSocket()
{
    m_writable.reset();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
}

// Hands data to the socket as far as it takes it, with the protocol bytes
// due among it in their places. While output is paused nothing goes.
Result NetworkPort::writeDevice(QByteArrayView data, qsizetype *taken)
{
    *taken = 0;
    if (!m_socket || m_lost)
        return Result::failure(QStringLiteral("Data could not be sent to %1: the connection is closed.").arg(m_url.text()));
    qsizetype done = 0;
    while (done < data.size() && !m_paused && sendDue()) {
        qsizetype size = qMin(data.size() - done, sendPiece);
        if (!m_messages.isEmpty())
            size = qMin<qint64>(size, m_messages.first().after - m_dataSent);
        const QByteArrayView piece = data.sliced(done, size);
        const QByteArray wire = encodeOutgoing(piece);
        qsizetype sent = 0;
        const bool open = sendWire(wire, &sent);
        const qsizetype carried = sent == wire.size() ? piece.size() : dataBytesIn(piece, sent, &m_unsent);
        done += carried;
        m_dataSent += carried;
        if (!open || sent < wire.size())
            break;
    }
    // Protocol bytes given right after this data go with it.
    if (!m_paused && !m_lost)
        sendDue();
    *taken = done;
    return Result::success();
}

Result NetworkPort::send(const QByteArray &wire)
{
    if (!m_socket || m_lost)
        return Result::failure(QStringLiteral("Data could not be sent to %1: the connection is closed.").arg(m_url.text()));
    // Behind the data given before them, which may still wait.
    m_messages.append({m_dataSent + heldOutput(), wire});
    if (!m_paused)
        sendDue();
    return Result::success();
}

// Sends what is due: the rest of bytes the socket took in part (also while
// paused: a cut message or doubled byte is finished), then the protocol
// bytes whose data has gone. False when the socket has no room for more, or
// the connection broke.
bool NetworkPort::sendDue()
{
    if (!m_unsent.isEmpty()) {
        qsizetype sent = 0;
        const bool open = sendWire(m_unsent, &sent);
        m_unsent.remove(0, sent);
        if (!open || !m_unsent.isEmpty())
            return false;
    }
    while (!m_paused && !m_messages.isEmpty() && m_messages.first().after <= m_dataSent) {
        const QByteArray wire = m_messages.takeFirst().wire;
        qsizetype sent = 0;
        const bool open = sendWire(wire, &sent);
        if (sent < wire.size())
            m_unsent = wire.mid(sent);
        if (!open || !m_unsent.isEmpty())
            return false;
    }
    return !m_paused;
}

// Writes to the system's socket without waiting. A full socket takes part or
// nothing: the writable notifier then says when it has room. False when the
// connection broke, which is reported as its loss.
bool NetworkPort::sendWire(QByteArrayView wire, qsizetype *sent)
{
    *sent = 0;
    // A connection that is ending is reported by the socket itself.
    if (!m_socket || m_lost || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const int fd = int(m_socket->socketDescriptor());
    while (*sent < wire.size()) {
        const ssize_t n = ::send(fd, wire.data() + *sent, size_t(wire.size() - *sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            *sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_writable)
                m_writable->setEnabled(true);
            return true;
        }
        lose(n < 0 && errno != EPIPE ? QString::fromLocal8Bit(std::strerror(errno))
                                     : QStringLiteral("the server closed the connection"));
        return false;
    }
    return true;
}

void NetworkPort::writable()
{
    m_writable->setEnabled(false);
    if (m_lost)
        return;
    if (sendDue())
        deviceHasRoom();
    outputLevelChanged();
}

void NetworkPort::setOutputPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused && m_socket && !m_lost && sendDue())
        deviceHasRoom();
    outputLevelChanged();
}

std::optional<int> NetworkPort::deviceOutQueue(QString *) const
{
    return int(m_unsent.size());
}

void NetworkPort::deliverReceived(const QByteArray &data)
{
    m_early += data;
    if (m_opening || m_early.isEmpty())
        return;
    received(std::exchange(m_early, {}));
}

void NetworkPort::readIncoming()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty())
        takeIncoming(bytes);
}

void NetworkPort::socketError(QAbstractSocket::SocketError error)
{
    if (m_lost)
        return;
    // What came before the end is still the server's data.
    readIncoming();
    lose(error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("the server closed the connection")
                                                         : m_socket->errorString());
}

void NetworkPort::lose(const QString &reason)
{
    if (m_lost)
        return;
    m_lost = true;
    m_lossReason = reason;
    if (m_writable)
        m_writable->setEnabled(false);
    if (portOpen() && !m_vanishing) {
        m_vanishing = true;
        // Closed outside the socket's own signal.
        QMetaObject::invokeMethod(this, &NetworkPort::vanish, Qt::QueuedConnection);
    }
}

void NetworkPort::socketClosed()
{
    socketError(QAbstractSocket::RemoteHostClosedError);
}

void NetworkPort::vanish()
{
    if (!portOpen())
        return;
    readIncoming();
    deviceVanished(QStringLiteral("The connection to %1 was lost: %2. The port was closed.").arg(m_url.text(), m_lossReason));
}
