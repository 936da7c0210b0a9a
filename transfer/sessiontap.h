#pragma once

#include <QByteArray>
#include <QString>

// Why bytes went out on the line.
enum class SendSource { Key, Press, Release, File, Dial, Hangup, Script, Transfer };

// The cause a writer gives with its bytes: the source, and for a command its
// slot and name, for Send File the file and the offset of the bytes in it,
// for a script its file and the line that sent them, for a file transfer
// its protocol.
struct SendCause
{
    SendSource source = SendSource::Key;
    int slot = 0;            // 1 to 10 for a command
    QByteArray name;         // the command's name, one character per byte
    QString file;            // Send File: the file's path; a script: the script's path
    qint64 offset = -1;      // Send File: where the bytes start in the file
    int line = 0;            // a script: the line, counted from 1
    QString protocol;        // a file transfer: "XMODEM", "YMODEM", "ZMODEM"

    static SendCause key() { return {}; }
    static SendCause dial() { return of(SendSource::Dial); }
    static SendCause hangup() { return of(SendSource::Hangup); }
    static SendCause fromFile(const QString &path, qint64 offset)
    {
        SendCause c = of(SendSource::File);
        c.file = path;
        c.offset = offset;
        return c;
    }
    static SendCause command(bool press, int slot, const QByteArray &name)
    {
        SendCause c = of(press ? SendSource::Press : SendSource::Release);
        c.slot = slot;
        c.name = name;
        return c;
    }
    static SendCause script(const QString &path, int line)
    {
        SendCause c = of(SendSource::Script);
        c.file = path;
        c.line = line;
        return c;
    }
    static SendCause transfer(const QString &protocol)
    {
        SendCause c = of(SendSource::Transfer);
        c.protocol = protocol;
        return c;
    }

private:
    static SendCause of(SendSource source)
    {
        SendCause c;
        c.source = source;
        return c;
    }
};

// A step of a PRESS or RELEASE command under way.
struct CommandStep
{
    enum class Step { Start, Pause, End, Abandoned };
    Step step = Step::Start;
    bool press = true;
    int slot = 0;
    QByteArray name;
    qint64 pauseMs = 0;      // Pause: the pause about to run
    QString error;           // Abandoned: why
};

// A file transfer's start, retry or end, for the record: the protocol, the
// file (empty before the first), and why (a retry's or a failed end's reason).
struct TransferStep
{
    enum class Step { Start, Retry, End };
    Step step = Step::Start;
    QString protocol;
    QString file;
    QString reason;
};

// Where the parts that write to the line, and the handler that reads from
// it, tell the session record what happened and why. They report and go on;
// where the report goes is not theirs to know.
class SessionTap
{
public:
    virtual ~SessionTap() = default;

    // Bytes just handed to the port.
    virtual void sent(const QByteArray &bytes, const SendCause &cause) = 0;
    // The same, written at clockUs on the program's clock: the one reading
    // the left pane stamps the bytes with too. A tap that keeps no time
    // takes them as sent().
    virtual void sentAt(const QByteArray &bytes, const SendCause &cause, qint64 clockUs)
    {
        Q_UNUSED(clockUs);
        sent(bytes, cause);
    }
    // Bytes one read of the port has just returned.
    virtual void received(const QByteArray &bytes) = 0;
    // The same, read at clockUs on the program's clock: the one reading the
    // panes stamp the bytes with too. A tap that keeps no time takes them as
    // received().
    virtual void receivedAt(const QByteArray &bytes, qint64 clockUs)
    {
        Q_UNUSED(clockUs);
        received(bytes);
    }
    // A line event or error, with the text the program reports for it.
    virtual void lineEvent(int code, const QString &text, bool error) = 0;
    virtual void command(const CommandStep &step) = 0;
    virtual void transfer(const TransferStep &step) = 0;
};

// What the writers hold: the tap the record is taken through while a session
// is being recorded, and a tap that does nothing otherwise, so that the
// writers' reports cost a call to an empty function when nothing records.
class SessionTapPoint
{
public:
    SessionTapPoint();
    SessionTapPoint(const SessionTapPoint &) = delete;
    SessionTapPoint &operator=(const SessionTapPoint &) = delete;

    SessionTap *operator->() const { return m_tap; }

    // A point that nothing ever records through, for parts built without one.
    static const SessionTapPoint &none();

    void attach(SessionTap &tap) { m_tap = &tap; }
    void detach();
    bool attached() const;

private:
    SessionTap *m_tap;
};
