#pragma once

#include "base/result.h"
#include "serial/serialport.h"
#include "transfer/recordfile.h"
#include "transfer/replytracker.h"
#include "transfer/sessionhistory.h"
#include "transfer/sessionjson.h"
#include "transfer/sessiontap.h"

#include <QObject>
#include <QTimer>

class Clock;

// The session record: every byte sent and received, with its time and its
// cause, line events, the port's changes, the steps of commands, and how fast
// the equipment answered, as JSON Lines in a file of the user's choice.
//
// While recording it is the tap that the writers and the receive handler
// report to; otherwise they report to a tap that does nothing. Entries are
// only stamped here; the record file's thread encodes and writes them. They
// are handed to it within a twentieth of a second of being made, so a crash
// loses at most that much. Times come from the clock: "s" is the clock's time since the recording
// started, and "t" the wall time read once at the start plus that offset, so
// the two never disagree.
//
// A record that cannot be written (a full disk, a file or folder that has
// gone) stops the recording; failed() reports it once, through the event
// loop, and the terminal goes on.
class SessionRecorder : public QObject, public SessionTap
{
    Q_OBJECT
public:
    SessionRecorder(SerialPort &port, Clock &clock, SessionTapPoint &tapPoint, QObject *parent = nullptr);
    ~SessionRecorder() override;

    // Starts a recording at the end of path (created when missing); a
    // recording under way stops first. The first entry shows the port.
    Result start(const QString &path);
    // Ends the recording: a reply still awaited is written as it stands.
    void stop();

    bool recording() const { return m_file.isOpen(); }
    QString path() const { return m_path; }

    // The entries of the last recording that are still kept in memory.
    const SessionHistory &history() const { return m_history; }

    // Writes the reply that has ended by now, if any; run by a timer.
    void checkReplies();
    // Hands the entries made so far over for writing; run by a timer at
    // most a twentieth of a second after an entry is made.
    void flush();
    // Writes the entries made so far and waits until they are in the file.
    void sync();

    // --- SessionTap
    void sent(const QByteArray &bytes, const SendCause &cause) override;
    void sentAt(const QByteArray &bytes, const SendCause &cause, qint64 clockUs) override;
    void received(const QByteArray &bytes) override;
    void receivedAt(const QByteArray &bytes, qint64 clockUs) override;
    void lineEvent(int code, const QString &text, bool error) override;
    void command(const CommandStep &step) override;
    void transfer(const TransferStep &step) override;

signals:
    void recordingChanged(bool recording);
    // The record could not be written and the recording has stopped.
    void failed(const QString &message);

private:
    // A new entry made at clockUs on the clock.
    SessionEntry &stamp(SessionEntry::Kind kind, qint64 clockUs);
    void write();
    void writeReply(const ReplyTracker::Reply &reply, qint64 clockUs);
    void armReplyTimer();
    void portChanged(const QString &change, const QString &text = QString());
    PortState portState() const;
    void fail(const QString &reason);

    SerialPort &m_port;
    Clock &m_clock;
    SessionTapPoint &m_tapPoint;
    RecordFile m_file;
    QString m_path;
    WallTimeText m_wall;
    ReplyTracker m_replies;
    SessionHistory m_history;
    QTimer m_replyTimer;
    QTimer m_fileWatch;
    QTimer m_flushTimer;

    SessionEntry m_entry;       // the entry being made
    std::vector<SessionEntry> m_batch;  // entries made and not yet handed over
    qsizetype m_batchWeight = 0;        // what they count for in the file's queue
    qint64 m_next = 1;
    qint64 m_startUs = 0;       // clock time of the start
    qint64 m_startWallUs = 0;   // wall time of the start
    qint64 m_armedUs = 0;       // the reply deadline the timer is set for
    PortState m_lastPort;
    bool m_commandSent = false; // the command under way has sent bytes
};
