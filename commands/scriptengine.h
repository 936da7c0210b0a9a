#pragma once

#include "commands/expectmatcher.h"
#include "commands/scriptinterfaces.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

struct lua_State;
struct lua_Debug;
class Clock;
class SerialPort;

// Runs one Lua script at a time against the port. The script runs as a Lua
// coroutine on the event loop's thread: expect, sleep and wait_event give
// the event loop its turn until data, a line event or the clock's timer
// resumes the script, and a script that computes for long is given a pause
// every few milliseconds, so the window answers throughout. The engine never
// runs an event loop of its own; a command text or slot is sent by the
// command sender, whose pauses serve events as the Tx button's do.
//
// Stop ends a script at once, even in a tight loop; a script that allocates
// more than the memory cap is stopped with a message. Every end, a file that
// cannot be read or a syntax error included, is reported once through
// ScriptHost::scriptEnded.
//
// The owner hands in what the port delivers: every received block, as
// received (before the line-feed options), and every line event.
class ScriptEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultMemoryCap = qint64(256) << 20;
    // How long a script computes before the event loop gets a turn.
    static constexpr int sliceMs = 10;
    // How long a script may compute where it cannot give the event loop a
    // turn (inside a function that C code called, such as the comparison of
    // table.sort) before it is stopped.
    static constexpr int defaultBusyLimitMs = 5000;

    ScriptEngine(SerialPort &port, Clock &clock, ScriptTimer &timer, ScriptLine &line, ScriptCommands &commands,
                 ScriptHost &host, QObject *parent = nullptr);
    ~ScriptEngine() override;

    // Reads the script file and runs it until it first waits. False, with
    // nothing reported, while a script runs already.
    bool start(const QString &path);
    // The same for a script given as text, with path standing for its file.
    bool startText(const QByteArray &source, const QString &path);

    // Ends the running script. During a command's pause it takes effect when
    // the command sender returns.
    void stop();
    bool running() const { return m_L != nullptr; }

    // The running script's file, and where it is now (line 0 when not known).
    QString scriptPath() const { return m_path; }
    ScriptPlace position() const;
    // For the status bar: "name.lua:12".
    QString statusText() const;

    // Each block read from the port, before anything changes it.
    void received(QByteArrayView block);
    // Each line event or error the port reports (SerialPort::CommEventCode).
    void lineEvent(int code);

    // The test blocks of the last script run, in the order they ran.
    const QList<ScriptTestCase> &testCases() const { return m_tests; }

    void setMemoryCap(qint64 bytes) { m_memoryCap = bytes; }
    qint64 memoryCap() const { return m_memoryCap; }
    void setBusyLimitMs(int ms) { m_busyLimitMs = ms; }

    // The names wait_event uses for line events ("cts", "ring", "frame",
    // ...): nullptr and 0 for none.
    static const char *eventName(int code);
    static int eventCode(QByteArrayView name);

private:
    friend struct ScriptApi;

    enum class Wait { None, Slice, Expect, Sleep, Event, Due };
    enum class Halt { None, Passed, Failed, Stopped, Memory, Busy, PortLost };
    struct HaltState
    {
        Halt reason = Halt::None;
        QString message;
        ScriptPlace place;
    };

    static void *allocate(void *ud, void *ptr, size_t osize, size_t nsize);
    static void hook(lua_State *L, lua_Debug *ar);
    static ScriptEngine &of(lua_State *L);

    void resume();
    void resumeSoon();
    void finishAfter(int status);
    void end(ScriptOutcome outcome);
    void closeState();
    void halt(Halt reason, const QString &message = QString(), const ScriptPlace &place = {});
    ScriptOutcome outcomeOfHalt() const;
    ScriptOutcome errorOutcome(const QString &text) const;
    QString memoryMessage() const;
    ScriptPlace placeAt(lua_State *L, int level) const;
    ScriptPlace stackPlace() const;
    void closeOpenTest(ScriptOutcome::Kind kind, const QString &message, const ScriptPlace &place);
    void portLost(const QString &message);
    void expectTimedOut();
    void setHookCount(int count);
    qint64 elapsedSliceMs() const;

    SerialPort &m_port;
    Clock &m_clock;
    ScriptTimer &m_timer;
    ScriptLine &m_line;
    ScriptCommands &m_commands;
    ScriptHost &m_host;

    lua_State *m_L = nullptr;
    lua_State *m_co = nullptr;
    QString m_path;
    QString m_name;
    QByteArray m_chunkName;   // "@name.lua"
    qint64 m_startNs = 0;

    Wait m_wait = Wait::None;
    bool m_resuming = false;
    QTimer m_soon;
    std::chrono::steady_clock::time_point m_sliceStart;
    int m_busyLimitMs = defaultBusyLimitMs;

    qint64 m_memoryCap = defaultMemoryCap;
    qint64 m_memoryUsed = 0;
    size_t m_refusedSize = 0;   // the size of the last refusal, until one succeeds

    HaltState m_halt;

    // expect
    ExpectMatcher m_matcher;
    std::optional<ExpectMatch> m_found;   // what the expect under way found; nothing on its timeout
    QByteArray m_before;

    // wait_event
    QList<int> m_events;      // since the last wait_event
    QList<int> m_eventsWanted;  // empty: any
    int m_eventFound = 0;

    // port.brk()
    bool m_breakSet = false;

    // test blocks
    QList<ScriptTestCase> m_tests;
    bool m_inTest = false;
    bool m_blockEnding = false;
    ScriptOutcome::Kind m_blockKind = ScriptOutcome::Kind::Passed;
    QString m_blockMessage;
    ScriptPlace m_blockPlace;
};
