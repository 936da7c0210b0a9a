#pragma once

#include "transfer/transferfiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <limits>
#include <optional>

class Clock;

// What an engine reports as it goes.
struct TransferEvent
{
    enum class Kind {
        FileStarted,   // file, size (-1 unknown), offset (where a resumed file starts)
        FileEnded,     // file, offset = bytes in the file, complete, text = why it stopped short
        Retry,         // text = why a block or position is sent or asked for again
        Question,      // the engine waits for answer(): see question()
        Note,          // text = a remark, such as a refused remote command
    };
    Kind kind = Kind::Note;
    QString file;
    qint64 size = -1;
    qint64 offset = 0;
    bool complete = false;
    QString text;
};

// Where a transfer stands.
struct TransferProgress
{
    QString file;          // the file under way
    int fileNumber = 0;    // files started so far
    qint64 bytes = 0;      // bytes of this file done (received, or acknowledged)
    qint64 total = -1;     // its size; -1 when not known
    int retries = 0;       // blocks or positions sent or asked for again
    int errors = 0;        // damaged, missing or unexpected frames, timeouts
};

struct TransferOutcome
{
    bool ok = false;
    QString reason;        // why it ended, when it did not end well
    int filesCompleted = 0;
};

// One file transfer protocol, sending or receiving, as a state machine:
// bytes from the line go in through feed(), bytes for the line come out of
// takeOutput(), and events and progress are read after each call. It owns
// no port and no timer: its owner calls tick() once the clock has reached
// deadlineNs(). Bytes may arrive in any pieces; how they are cut never
// changes what the engine does.
class TransferEngine
{
public:
    static constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    static constexpr qint64 noDeadline = -1;

    explicit TransferEngine(Clock &clock);
    virtual ~TransferEngine();
    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;

    // "XMODEM", "YMODEM-G", "ZMODEM", ... for messages and the record.
    virtual QString protocolName() const = 0;
    virtual bool isSender() const = 0;

    // Begins: the first bytes for the line (a receiver's start request).
    void start();
    // Bytes received from the line.
    void feed(QByteArrayView bytes);
    // The clock has reached deadlineNs(): a timeout runs.
    void tick();
    // When tick() is due, on the clock's nanoseconds; noDeadline for none.
    qint64 deadlineNs() const { return m_finished ? (m_lingering ? m_lingerUntilNs : noDeadline) : m_deadlineNs; }

    // The user's Cancel: the protocol's cancel goes out and the engine ends.
    void cancel();
    // The line is gone: the engine ends without a word to the far end.
    void abandon(const QString &reason);

    // Bytes for the line. A streaming sender makes about room more bytes of
    // data on each call, so its owner can hold it to what the line takes.
    QByteArray takeOutput(qsizetype room = unlimited);
    // Whether takeOutput() would give bytes now.
    bool wantsToSend() const { return !m_out.isEmpty() || (!m_finished && canProduce()); }

    QList<TransferEvent> takeEvents();
    const TransferProgress &progress() const { return m_progress; }

    // The question a receiver waits on, while it waits.
    virtual std::optional<ExistingFile> question() const { return std::nullopt; }
    virtual void answer(ExistingFileAnswer) {}

    bool isFinished() const { return m_finished; }
    const TransferOutcome &outcome() const { return m_outcome; }

    // After the engine has cancelled the far end, it listens a moment
    // longer: a far end still talking (it may have read the cancel together
    // with a block, and dropped it) gets the cancel once more.
    static constexpr int cancelLingerMs = 900;
    bool isLingering() const { return m_lingering; }

protected:
    virtual void begin() = 0;
    virtual void receive(QByteArrayView bytes) = 0;
    virtual void timeout() = 0;
    // The bytes that cancel the transfer at the far end.
    virtual QByteArray cancelSequence() const = 0;
    // Closes open files as the transfer ends short.
    virtual void stopFiles(const QString &reason) = 0;
    // A streaming sender makes more bytes here, about room of them.
    virtual void produce(qsizetype room) { Q_UNUSED(room); }
    virtual bool canProduce() const { return false; }

    void send(QByteArrayView bytes) { m_out.append(bytes); }
    void sendByte(char c) { m_out.append(c); }
    qsizetype pendingOutput() const { return m_out.size(); }
    void setDeadlineMs(qint64 fromNowMs);
    void setDeadlineAtNs(qint64 atNs) { m_deadlineNs = atNs; }
    void clearDeadline() { m_deadlineNs = noDeadline; }
    qint64 nowNs() const;

    void report(TransferEvent event) { m_events.append(std::move(event)); }
    void fileStarted(const QString &file, qint64 size, qint64 offset);
    void fileEnded(const QString &file, qint64 bytes, bool complete, const QString &why = QString());
    void retry(const QString &why);
    void error() { ++m_progress.errors; }
    void setBytes(qint64 bytes) { m_progress.bytes = bytes; }

    // Ends the transfer. A failure cancels the far end when cancelFarEnd.
    void succeed();
    void fail(const QString &reason, bool cancelFarEnd);

    Clock &m_clock;
    TransferProgress m_progress;

private:
    QByteArray m_out;
    QList<TransferEvent> m_events;
    qint64 m_deadlineNs = noDeadline;
    bool m_started = false;
    bool m_finished = false;
    bool m_lingering = false;
    qint64 m_lingerUntilNs = 0;
    TransferOutcome m_outcome;
};

Q_DECLARE_METATYPE(TransferOutcome)
Q_DECLARE_METATYPE(ExistingFile)
