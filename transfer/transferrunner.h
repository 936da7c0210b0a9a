#pragma once

#include "transfer/transferengine.h"

#include <QObject>
#include <QTimer>

class Clock;
class LineTraffic;
class SerialPort;

// Where a running transfer stands, for the progress window.
struct TransferStatus
{
    QString protocol;
    bool sending = false;
    TransferProgress progress;       // file, bytes, total, retries, errors
    double bytesPerSecond = 0;       // this file's rate so far
    qint64 secondsLeft = -1;         // -1 when not known
    qint64 elapsedMs = 0;            // since the transfer began
};

// Runs one protocol engine over a serial port: bytes the engine makes go to
// the port, bytes the port receives go to the engine, its timeouts run on a
// timer against the clock, and what happens is told through signals. It
// hands the engine no more than outputRoom bytes ahead of what the port's
// device has taken, so Cancel is heard at once. No widget is involved: a
// question about a taken file name goes out as a signal and comes back
// through answer().
class TransferRunner : public QObject
{
    Q_OBJECT
public:
    // Progress reports are at least this far apart.
    static constexpr int progressIntervalMs = 100;
    // Most bytes waiting in the port before the engine is asked for more.
    static constexpr qsizetype outputRoom = 16384;
    // While the port holds more than outputRoom, it is looked at this often.
    static constexpr int outputPollMs = 2;

    // The engine belongs to the caller and must outlive the runner. This
    // runner reads the port itself and writes to it directly.
    TransferRunner(SerialPort &port, Clock &clock, TransferEngine &engine, QObject *parent = nullptr);
    // A runner on the program's roads: its bytes go out through traffic,
    // recorded as the transfer's, and it reads nothing itself; its owner
    // hands it the received bytes through received().
    TransferRunner(LineTraffic &traffic, Clock &clock, TransferEngine &engine, QObject *parent = nullptr);
    ~TransferRunner() override;

    // Starts the engine and begins to take the port's received bytes.
    void start();
    // The user's Cancel: the protocol's cancel goes out at once, and the run
    // ends once the engine has stopped listening for the far end
    // (TransferEngine::cancelLingerMs at most).
    void cancel();
    // The answer to question().
    void answer(ExistingFileAnswer answer);

    // Bytes received from the line.
    void received(QByteArrayView bytes);
    // Runs a due timeout and moves output on; the timer calls it.
    void poll();

    bool isRunning() const { return m_running; }
    TransferStatus status() const;

signals:
    void fileStarted(const QString &file, qint64 size, qint64 offset);
    void progressed(const TransferStatus &status);
    void retried(const QString &reason);
    void noted(const QString &text);
    void question(const ExistingFile &file);
    void fileEnded(const QString &file, qint64 bytes, bool complete, const QString &reason);
    // The run is over. portLost: the port went away (it has said so itself).
    void finished(const TransferOutcome &outcome, bool portLost);

private:
    void sendToLine(const QByteArray &bytes);
    void takeFromPort();
    void pump();
    void dispatch();
    void reportProgress(bool force);
    void schedule();
    void end();
    void portLost();

    SerialPort &m_port;
    LineTraffic *m_traffic = nullptr;
    Clock &m_clock;
    TransferEngine &m_engine;
    QTimer m_timer;
    QList<QMetaObject::Connection> m_connections;
    bool m_running = false;
    bool m_throttled = false;
    bool m_portLost = false;
    bool m_inPump = false;
    qint64 m_startNs = 0;
    qint64 m_fileStartNs = 0;
    qint64 m_fileStartBytes = 0;
    qint64 m_lastProgressNs = 0;
};

Q_DECLARE_METATYPE(TransferStatus)
