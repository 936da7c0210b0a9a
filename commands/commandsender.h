#pragma once

#include "base/result.h"
#include "commands/commandslot.h"
#include "transfer/sessiontap.h"

#include <QByteArray>
#include <QList>

class Clock;
class CommandTable;
class LineTraffic;
class Prompts;
class SentRenderer;

// Sends the selected PRESS command when the Tx button goes down and the
// selected RELEASE command when it comes up. A command text sends its
// characters as they are, except that the hex identifier and two hex digits
// stand for one byte, and the time-delay identifier and one digit for a pause
// of that many tenths of a second: what was collected before it is written
// at once (after the previous pause), and the next write waits.
//
// Other handlers run inside the pauses, the Tx button's included. A click
// that comes while a command is under way is held pending and sent, in the
// order the clicks came, after the command under way has written its last
// bytes, so that the line never sees a command's writes interleaved with
// another's.
class CommandSender
{
public:
    // Commands go out through traffic, which records each write with its
    // command; written text is shown through renderer; each command's steps
    // are reported through tap.
    CommandSender(CommandTable &table, LineTraffic &traffic, Clock &clock, Prompts &prompts, SentRenderer &renderer,
                  const SessionTapPoint &tap = SessionTapPoint::none());

    // The Tx button's mouse-down and mouse-up: send the selected command
    // now, or after the command under way.
    void sendPressCommand() { request(CommandKind::Press); }
    void sendReleaseCommand() { request(CommandKind::Release); }

    // Waits delay seconds, then writes what has been collected, shows it in
    // the left pane and starts collecting afresh; returns once the device has
    // taken the bytes.
    Result flushAccumulator(double delay);

    // The byte that the first and last characters of text give as hex digits;
    // a character that is not a hex digit, or none, counts as 0.
    static int hexPairToByte(const QByteArray &text);

    bool pressBusy() const { return m_pressBusy; }
    bool releaseBusy() const { return m_releaseBusy; }
    bool pressPending() const { return m_pending.contains(CommandKind::Press); }
    bool releasePending() const { return m_pending.contains(CommandKind::Release); }

    // Nothing under way and nothing pending, as at start-up.
    void resetFlags();

private:
    enum class Outcome { Done, Abandoned };

    void request(CommandKind kind);
    Outcome runCommand(CommandKind kind);
    void sendPending();
    void abandon(CommandKind kind, const QString &error);
    void setBusy(CommandKind kind, bool busy) { (kind == CommandKind::Press ? m_pressBusy : m_releaseBusy) = busy; }
    void report(CommandStep::Step step, qint64 pauseMs = 0, const QString &error = QString());

    CommandTable &m_table;
    LineTraffic &m_traffic;
    Clock &m_clock;
    Prompts &m_prompts;
    SentRenderer &m_renderer;
    const SessionTapPoint &m_tap;

    // The command under way, as the session record names it.
    SendCause m_cause = SendCause::command(true, 1, {});

    QByteArray m_outputAccumulator;
    double m_pendingDelay = 0;
    bool m_pressBusy = false;
    bool m_releaseBusy = false;
    // Clicks held back while a command is under way, oldest first. The head
    // stays in the list until its command has returned.
    QList<CommandKind> m_pending;
    bool m_sendingPending = false;
};
