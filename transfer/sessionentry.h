#pragma once

#include "transfer/sessiontap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The port as one entry of the record shows it.
struct PortState
{
    bool open = false;
    QString port;            // what the port is connected to, e.g. "Com1 (/dev/ttyUSB0)"
    QString settings;        // e.g. "9600,n,8,1"
    int handshaking = 0;
    bool dtr = false;
    bool rts = false;
    bool breakOn = false;

    bool operator==(const PortState &) const = default;
};

// One entry of a session record.
struct SessionEntry
{
    enum class Kind { Tx, Rx, Event, Port, Command, Reply, Transfer };

    qint64 n = 0;            // 1, 2, ... in the order written
    qint64 us = 0;           // microseconds since the recording started (monotonic)
    qint64 wallUs = 0;       // wall time: microseconds since 1970-01-01 UTC
    int utcOffsetS = 0;      // the local time's offset from UTC at that moment
    Kind kind = Kind::Tx;

    // Tx: the cause. Command: the command (source Press or Release, slot, name).
    SendCause cause;
    // Tx and Rx: the bytes.
    QByteArray bytes;
    // Rx: the entry whose reply these bytes are part of, 0 for none.
    qint64 replyTo = 0;

    // Event: the notification code, whether it is an error, and its text.
    // Port: the text of a lost device. Command: why it was abandoned.
    int code = 0;
    bool error = false;
    QString text;

    // Port: what changed ("recording", "opened", "closed", "lost",
    // "settings", "handshaking", "port", "dtr", "rts", "break") and the port
    // as it is after the change.
    QString change;
    PortState port;

    // Command.
    CommandStep::Step step = CommandStep::Step::Start;
    // Transfer: the step, with cause.protocol, cause.file and the reason in text.
    TransferStep::Step transferStep = TransferStep::Step::Start;
    qint64 pauseMs = 0;

    // Reply: the entry it belongs to (a command's end, a typed Enter). On
    // that entry in memory the same times are filled in once they are known.
    // Times are microseconds from the last byte handed to the port; -1 when
    // no reply came.
    qint64 of = 0;
    qint64 replyFirstUs = -1;
    qint64 replyEndUs = -1;
    bool replyKnown = false;
    // The entry waits for a reply: a typed Enter, or the end of a command
    // that sent bytes. Known to the recorder; a record read back tells it by
    // its reply entries.
    bool awaitsReply = false;

    // A typed Enter: the key that sends CR.
    bool isEnter() const;
};

// The names the record uses.
QByteArray kindName(SessionEntry::Kind kind);
std::optional<SessionEntry::Kind> kindFromName(QByteArrayView name);
QByteArray sourceName(SendSource source);
std::optional<SendSource> sourceFromName(QByteArrayView name);
QByteArray stepName(CommandStep::Step step);
std::optional<CommandStep::Step> stepFromName(QByteArrayView name);
QByteArray transferStepName(TransferStep::Step step);
std::optional<TransferStep::Step> transferStepFromName(QByteArrayView name);

// The two forms of bytes in the record. Hex: two lower-case digits a byte,
// no separators. Printable: printable ASCII as it is, every other byte, and
// the backslash, as \xNN with two lower-case digits, so that the form reads
// back to exactly the bytes it came from.
void appendHex(QByteArray &out, QByteArrayView bytes);
void appendPrintable(QByteArray &out, QByteArrayView bytes);
QByteArray printableText(QByteArrayView bytes);
std::optional<QByteArray> bytesFromHex(QByteArrayView hex);
std::optional<QByteArray> bytesFromPrintable(QByteArrayView text);
