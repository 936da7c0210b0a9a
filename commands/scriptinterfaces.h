#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Where in a script something happened: the script's file and the line.
struct ScriptPlace
{
    QString file;
    int line = 0;
};

// A script's note as the session record keeps it: an event of code 0 (no
// line event has that code), "note NAME:LINE: text".
inline constexpr int scriptNoteCode = 0;
QString scriptNoteText(const QString &text, const ScriptPlace &from);

// The road a script's bytes take to the line. Whatever goes through it is a
// script's, with the file and line of the call as its cause; the window
// shows it in the left pane as a command's bytes are shown.
class ScriptLine
{
public:
    virtual ~ScriptLine() = default;
    // Hands the bytes to the port and returns once the device has taken
    // them.
    virtual Result send(const QByteArray &bytes, const ScriptPlace &from) = 0;
};

// Command texts and slots, sent by the command sender with their pauses, as
// the Tx button sends them. Each call returns after the command's last write.
class ScriptCommands
{
public:
    virtual ~ScriptCommands() = default;
    // A command text in the notation of the command file ("AB$0D~5C").
    virtual Result sendText(const QByteArray &text, const QByteArray &hexId, const QByteArray &delayId,
                            const ScriptPlace &from) = 0;
    // The PRESS or RELEASE command of a slot (1 to 10) of the working set.
    virtual Result press(int slot, const ScriptPlace &from) = 0;
    virtual Result release(int slot, const ScriptPlace &from) = 0;
};

// One call of a function when the program's clock reaches a moment, through
// the event loop.
class ScriptTimer
{
public:
    virtual ~ScriptTimer() = default;
    // Replaces any call that is still due.
    virtual void start(qint64 deadlineNs, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// How a script ended.
struct ScriptOutcome
{
    enum class Kind {
        Passed,   // it ran to its end, or called pass(), with no failed test
        Failed,   // it called fail(), or a test block failed
        Error,    // it could not be read or loaded, it raised an error, or hit a limit
        Stopped,  // stopped from outside
    };
    Kind kind = Kind::Passed;
    // The one message for the user: for an error "file:line: text", for
    // pass() and fail() their message.
    QString message;
    ScriptPlace place;        // where it ended, when a line of the script did it
    // The port was lost under the script; its loss has been reported as the
    // port's own message, so no second message is due.
    bool portLost = false;
};

// One test("name", fn) block of a script.
struct ScriptTestCase
{
    QString name;
    ScriptOutcome::Kind kind = ScriptOutcome::Kind::Passed;
    QString message;
    ScriptPlace place;
    qint64 startNs = 0;       // on the program's clock
    qint64 endNs = 0;
};

// What differs between running a script in the window and unattended.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    // note(text): for the session record and the status bar.
    virtual void scriptNote(const QString &text, const ScriptPlace &from) = 0;
    // print(...): a line of the script's own output.
    virtual void scriptPrint(const QString &text) = 0;
    // The script opened or closed the port: show the matching display.
    virtual void scriptChangedPort(bool open) = 0;
    // The script has ended, once for each start. The engine is idle again
    // when this is called, and may be started anew or deleted from here.
    virtual void scriptEnded(const ScriptOutcome &outcome) = 0;
};
