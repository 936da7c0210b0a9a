#pragma once

#include <QObject>
#include <QString>
#include <optional>

class Clock;
class LineTraffic;
class Prompts;

// Send File: writes the bytes of a file the user picks to the open port, in
// chunks no larger than the port's output buffer, waiting after each chunk
// until the buffer has drained or the user cancels. The file goes only to the
// line; neither pane shows it.
//
// The window follows the send through the signals: the Send File item and
// button, the progress window and its figures.
//
// A loss of the port's device ends the send for good: nothing goes on into
// a device opened again meanwhile. The send reports no failure of its own
// for the loss; the loss's message tells how far the file got
// (endForLoss()).
class FileSender : public QObject
{
    Q_OBJECT
public:
    // Progress reports during a send are at least this far apart.
    static constexpr int progressIntervalMs = 100;

    // Chunks go out through traffic, which records each with the file and
    // the chunk's offset in it.
    FileSender(LineTraffic &traffic, Clock &clock, Prompts &prompts, QObject *parent = nullptr);

    // The whole command: the file dialog, then the send. Does nothing while a
    // send is already under way.
    void sendFile();

    // The Cancel button: the send stops after the chunk under way.
    void cancel() { m_sendCancel = true; }

    // False while a send runs and has not been cancelled.
    bool sendCancel() const { return m_sendCancel; }
    bool isBusy() const { return m_busy; }

    // The port's device is lost: a send under way ends at once and its
    // progress window closes. Returns what the loss's message adds about
    // the file ("Send File stopped: ..."), for a send under way or one that
    // a failed write has just ended by the loss; empty otherwise, and once
    // given it is not given again.
    QString endForLoss();

signals:
    // The Send File item and its toolbar button, disabled while the command runs.
    void sendEnabledChanged(bool enabled);
    // The progress window: shown for path, updated, hidden.
    void sendStarted(const QString &path, qint64 total);
    // sent counts the bytes that have left the output buffer.
    void progress(qint64 sent, qint64 total, double bytesPerSecond);
    void sendFinished();

private:
    std::optional<QString> chooseFile();
    void send(const QString &path);
    void reportProgress(qint64 sent, qint64 total, bool force);
    void report(const QString &error);
    QString lossNote() const;
    void finish();

    LineTraffic &m_traffic;
    Clock &m_clock;
    Prompts &m_prompts;
    bool m_sendCancel = true;
    bool m_busy = false;
    qint64 m_startMs = 0;
    qint64 m_lastProgressMs = 0;
    qint64 m_lastSent = -1;

    bool m_sending = false;      // inside the send loop
    bool m_finished = true;      // sendFinished given for this send
    bool m_lossEnded = false;    // the send ended by a loss
    QString m_fileName;
    qint64 m_total = 0;
    qint64 m_reached = 0;        // bytes known to have left the output buffer
    QString m_pendingLossNote;   // for the loss's message still to come
};
