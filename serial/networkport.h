#pragma once

#include "serial/bufferedport.h"
#include "serial/boundedwait.h"
#include "serial/deviceurl.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <memory>

class Clock;
class QSocketNotifier;
class QTcpSocket;
class WaitBox;

// A port whose device is at the far end of a TCP connection. Opening
// connects, in the user-interface thread like every other port, and waits
// for the connection with the window answering, behind a wait box with
// Cancel, for at most connectWaitMs; a subclass then starts its session.
//
// Output goes to the operating system's socket at once, as far as it takes
// it. The output count is what has not yet been handed to that socket: bytes
// that wait in the port while the server has asked to pause or while the
// socket is full. What the network and the server's own port still hold is
// not visible, so the count falls to 0 long before the far device has all
// the bytes. The protocol's own messages keep their place among the data,
// and wait with it while the server has paused.
//
// A connection the server closes, or that breaks, closes the port like a
// vanished device: every byte received first is handed over, then one
// deviceLost.
class NetworkPort : public BufferedPort
{
    Q_OBJECT
public:
    NetworkPort(const DeviceUrl &url, Clock &clock, WaitBox &waitBox, QObject *parent = nullptr);
    ~NetworkPort() override;

    QString deviceName() const override { return m_url.text(); }
    const DeviceUrl &url() const { return m_url; }

    // Longest wait for the connection and the server's first answer.
    static constexpr int connectWaitMs = 5000;

    bool lossComing() const override { return m_lost && portOpen(); }

protected:
    Result openDevice() override;
    void closeDevice() override;
    Result writeDevice(QByteArrayView data, qsizetype *taken) override;
    std::optional<int> deviceOutQueue(QString *error) const override;

    // After the connection is up: a subclass starts its protocol here, with
    // openingDeadline() as the bound of its first waits. A failure closes
    // the connection and fails the opening.
    virtual Result startSession() { return Result::success(); }
    // Bytes from the server; the plain port hands them over as received data.
    virtual void takeIncoming(const QByteArray &bytes) { deliverReceived(bytes); }
    // Port data as it goes to the server.
    virtual QByteArray encodeOutgoing(QByteArrayView data) { return data.toByteArray(); }
    // Of encodeOutgoing(data), the socket took the first wireBytes: how many
    // bytes of data they carry, the last perhaps in part; *rest gets the part
    // of its encoding still to go.
    virtual qsizetype dataBytesIn(QByteArrayView, qsizetype wireBytes, QByteArray *rest)
    {
        rest->clear();
        return wireBytes;
    }

    // Hands received port data over; data that comes while the port is
    // still opening is handed over once it is open.
    void deliverReceived(const QByteArray &data);
    // Sends protocol bytes to the server, after the data given before them;
    // they wait with that data while output is paused or the socket is full.
    Result send(const QByteArray &wire);
    // Pauses or resumes output: the server's flow control.
    void setOutputPaused(bool paused);
    bool outputPaused() const { return m_paused; }

    // Waits with the window answering until done() holds, the connection is
    // lost, boundMs pass or the user cancels; Done also when the connection
    // was lost (connectionLost() tells).
    WaitEnd waitForServer(const QString &text, qint64 boundMs, const std::function<bool()> &done);
    bool connectionLost() const { return m_lost; }
    // Milliseconds left of the opening's bound.
    qint64 openingTimeLeft() const;
    Clock &clock() const { return m_clock; }

    // "The server at 127.0.0.1:2217"; the start of most messages.
    QString server() const;
    // Why the connection ended, for messages.
    QString lossReason() const { return m_lossReason; }

private:
    // Protocol bytes that go once `after` bytes of data have gone.
    struct Message {
        qint64 after;
        QByteArray wire;
    };

    void readIncoming();
    void socketError(QAbstractSocket::SocketError error);
    void socketClosed();
    void lose(const QString &reason);
    void vanish();
    void dropSocket();
    bool sendWire(QByteArrayView wire, qsizetype *sent);
    bool sendDue();
    void writable();

    DeviceUrl m_url;
    Clock &m_clock;
    WaitBox &m_waitBox;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<QSocketNotifier> m_writable;   // on while the socket has no room
    QByteArray m_unsent;         // the rest of bytes the socket took in part; goes first
    QList<Message> m_messages;   // protocol bytes waiting for their turn
    qint64 m_dataSent = 0;       // bytes of data the socket has taken
    QByteArray m_early;          // received while the port was still opening
    bool m_paused = false;
    bool m_opening = false;
    bool m_lost = false;
    bool m_vanishing = false;
    QString m_lossReason;
    qint64 m_openingDeadline = 0;
};
