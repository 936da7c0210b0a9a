#include "serial/networkport.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

// A closed port's connection gets this long to hand its last bytes over.
constexpr int lingerMs = 3000;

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
    m_held.clear();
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
    connect(socket, &QTcpSocket::bytesWritten, this, &NetworkPort::outputLevelChanged);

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
    std::unique_ptr<QTcpSocket> socket = std::move(m_socket);
    m_held.clear();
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
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
}

Result NetworkPort::writeDevice(const QByteArray &data)
{
    return send(encodeOutgoing(data));
}

Result NetworkPort::send(const QByteArray &wire)
{
    if (!m_socket || m_lost)
        return Result::failure(QStringLiteral("Data could not be sent to %1: the connection is closed.").arg(m_url.text()));
    if (m_paused || !m_held.isEmpty()) {
        m_held += wire;
        return Result::success();
    }
    if (m_socket->write(wire) != wire.size())
        return Result::failure(QStringLiteral("Data could not be sent to %1: %2.").arg(m_url.text(), m_socket->errorString()));
    // To the operating system now rather than on the next turn of the event
    // loop: a command's bytes leave the moment its pause ends.
    m_socket->flush();
    return Result::success();
}

void NetworkPort::setOutputPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused && !m_held.isEmpty() && m_socket && !m_lost) {
        const QByteArray held = std::exchange(m_held, {});
        (void)send(held);
    }
    outputLevelChanged();
}

std::optional<int> NetworkPort::deviceOutQueue(QString *) const
{
    return int(m_held.size() + (m_socket ? m_socket->bytesToWrite() : 0));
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
    m_lost = true;
    m_lossReason = error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("the server closed the connection")
                                                                   : m_socket->errorString();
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
