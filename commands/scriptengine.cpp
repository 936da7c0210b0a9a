/*
 * Runs one Lua script at a time as a coroutine on the caller's thread and turns every way it can
 * end into a single ScriptOutcome for the host. The allocator counts the state's memory against
 * the cap, and the count hook, called every thousand instructions, raises a pending halt, hands
 * out time slices and catches long computation that cannot yield. resume() drives the coroutine. A
 * wait sets m_wait and is ended by m_soon, the external timer, received() or lineEvent(). end() is
 * the one exit: it closes any open test, cancels the waits, releases a held break, frees the state
 * and then reports.
 */
#include "commands/scriptengine.h"

#include "base/clock.h"
#include "commands/scriptapi.h"
#include "commands/scriptsource.h"
#include "serial/serialport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

namespace {

// Instructions between two looks at the clock, the stop request and the
// memory cap.
constexpr int hookCount = 1000;

// A script stopped at its cap may go past it by this much while it unwinds.
constexpr qint64 unwindAllowance = qint64(16) << 20;

int panic(lua_State *L)
{
    // Every call into Lua runs protected; this is a fault of the program.
    std::fprintf(stderr, "Lua panic: %s\n", lua_tostring(L, -1));
    std::abort();
}

// Pairs a SerialPort event or error code with the name that wait_event uses for it.
struct EventName
{
    int code;
    const char *name;
};

// Both lookups walk this table in order, so the first entry with a matching code or name wins.
constexpr EventName eventNames[] = {
    {SerialPort::EvCTS, "cts"},          {SerialPort::EvDSR, "dsr"},       {SerialPort::EvCD, "cd"},
    {SerialPort::EvRing, "ring"},        {SerialPort::EvEOF, "eof"},       {SerialPort::ErBreak, "break"},
    {SerialPort::ErCTSTO, "cts_timeout"}, {SerialPort::ErDSRTO, "dsr_timeout"}, {SerialPort::ErFrame, "frame"},
    {SerialPort::ErOverrun, "overrun"},  {SerialPort::ErCDTO, "cd_timeout"}, {SerialPort::ErRxOver, "rx_overflow"},
    {SerialPort::ErRxParity, "parity"},  {SerialPort::ErTxFull, "tx_full"}, {SerialPort::ErDCB, "dcb"},
};

} // namespace

ScriptEngine::ScriptEngine(SerialPort &port, Clock &clock, ScriptTimer &timer, ScriptLine &line,
                           ScriptCommands &commands, ScriptHost &host, QObject *parent)
    : QObject(parent), m_port(port), m_clock(clock), m_timer(timer), m_line(line), m_commands(commands), m_host(host)
{
    // A zero-interval single shot fires once the event loop has had its turn. The check means a
    // wait of another kind set since, or a state closed since, makes the timeout do nothing.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, [this] {
        if (m_L && (m_wait == Wait::Slice || m_wait == Wait::Due))
            resume();
    });
    connect(&m_port, &SerialPort::deviceLost, this, &ScriptEngine::portLost);
}

ScriptEngine::~ScriptEngine()
{
    // Deleting the engine from inside one of its own waits is the owner's
    // fault; the state cannot be closed under the command sender's feet.
    Q_ASSERT(!m_resuming);
    // The timer is cancelled before the state is closed, so it cannot fire into an engine that is
    // being destroyed.
    m_timer.cancel();
    closeState();
}

const char *ScriptEngine::eventName(int code)
{
    for (const EventName &e : eventNames) {
        if (e.code == code)
            return e.name;
    }
    return nullptr;
}

int ScriptEngine::eventCode(QByteArrayView name)
{
    for (const EventName &e : eventNames) {
        if (name == QByteArrayView(e.name))
            return e.code;
    }
    return 0;
}

// The engine is the allocator's userdata given to lua_newstate, so it can be reached from any
// thread of the state.
ScriptEngine &ScriptEngine::of(lua_State *L)
{
    void *ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<ScriptEngine *>(ud);
}

// This is Lua's allocator. A null ptr means osize only names the kind of object, so it counts as 0
// old bytes. Only growth is checked against the cap; shrinking and freeing always succeed.
// Example: 250 MB used, cap 256 MB, a new 8 MB block gives 258 MB, which is refused, and 8 MB is
// recorded. Lua collects and retries the same size, and a second refusal halts with Memory.
void *ScriptEngine::allocate(void *ud, void *ptr, size_t osize, size_t nsize)
{
    auto *engine = static_cast<ScriptEngine *>(ud);
    const qint64 old = ptr ? qint64(osize) : 0;
    if (nsize == 0) {
        std::free(ptr);
        engine->m_memoryUsed -= old;
        return nullptr;
    }
    const qint64 grown = engine->m_memoryUsed - old + qint64(nsize);
    if (qint64(nsize) > old) {
        const bool halted = engine->m_halt.reason != Halt::None;
        if (grown > engine->m_memoryCap + (halted ? unwindAllowance : 0)) {
            // Lua answers a refusal with a full collection and one more try;
            // a second refusal of the same block is a script that has
            // reached its cap, and it ends even if it catches the error.
            if (!halted && engine->m_refusedSize == nsize)
                engine->halt(Halt::Memory);
            engine->m_refusedSize = nsize;
            return nullptr;
        }
    }
    // If realloc fails, the count and the recorded refusal are left as they were, and Lua sees an
    // ordinary out-of-memory error.
    void *p = std::realloc(ptr, nsize);
    if (!p)
        return nullptr;
    // The count changes only once the block really exists, and any success clears the refusal
    // record.
    engine->m_memoryUsed = grown;
    engine->m_refusedSize = 0;
    return p;
}

qint64 ScriptEngine::elapsedSliceMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_sliceStart)
        .count();
}

// After a halt or while a test block is ending, the hook raises at once and first records the
// script line it stopped on. Otherwise it checks whether the slice is spent, 10 ms after resume()
// began it.
void ScriptEngine::hook(lua_State *L, lua_Debug *ar)
{
    ScriptEngine &e = of(L);
    if (e.m_halt.reason != Halt::None || e.m_blockEnding) {
        if (e.m_halt.reason != Halt::None && e.m_halt.place.line == 0 && lua_getinfo(L, "Sl", ar)
            && ar->currentline > 0 && e.m_chunkName == ar->source)
            e.m_halt.place = {e.m_path, ar->currentline};
        ScriptApi::raiseHalt(L);
    }
    const qint64 ran = e.elapsedSliceMs();
    if (ran < sliceMs)
        return;
    // Only the engine's own coroutine yields for a slice. A hook inside a coroutine the script
    // made, or under a C call, cannot hand control back to resume(), so it only counts toward the
    // busy limit.
    if (L == e.m_co && lua_isyieldable(L)) {
        e.m_wait = Wait::Slice;
        lua_yield(L, 0);
        return;
    }
    if (ran >= e.m_busyLimitMs) {
        e.halt(Halt::Busy);
        ScriptApi::raiseHalt(L);
    }
}

// The first reason wins: a stop that arrives after pass() or a memory halt leaves the earlier
// reason and message in place.
void ScriptEngine::halt(Halt reason, const QString &message, const ScriptPlace &place)
{
    if (m_halt.reason != Halt::None)
        return;
    m_halt = {reason, message, place};
    // Catching the end in the script (pcall) only delays it by one
    // instruction.
    setHookCount(1);
}

void ScriptEngine::setHookCount(int count)
{
    if (m_co)
        lua_sethook(m_co, &ScriptEngine::hook, LUA_MASKCOUNT, count);
}

// An unreadable file is reported through scriptEnded and still returns true. False is kept for the
// case where a script is already running.
bool ScriptEngine::start(const QString &path)
{
    if (running())
        return false;
    QByteArray source;
    if (const Result r = readScriptSource(path, &source); !r) {
        m_tests.clear();
        ScriptOutcome o;
        o.kind = ScriptOutcome::Kind::Error;
        o.message = r.error();
        o.place.file = path;
        m_host.scriptEnded(o);
        return true;
    }
    return startText(source, path);
}

// Every piece of per-run state is reset here, because a finished run leaves its expect buffer,
// events and tests behind for inspection.
bool ScriptEngine::startText(const QByteArray &source, const QString &path)
{
    if (running())
        return false;
    m_path = path;
    m_name = QFileInfo(path).fileName();
    // Lua drops the '@' when it shows a position, so errors read "name.lua:12: ...". The debug
    // source keeps the '@', which is what placeAt() compares against.
    m_chunkName = '@' + m_name.toUtf8();
    m_startNs = m_clock.nowNs();
    m_wait = Wait::None;
    m_halt = {};
    m_found.reset();
    m_before.clear();
    m_matcher.clearPatterns();
    (void)m_matcher.discard();
    m_events.clear();
    m_eventsWanted.clear();
    m_eventFound = 0;
    m_breakSet = false;
    m_tests.clear();
    m_inTest = m_blockEnding = false;
    m_memoryUsed = 0;
    m_refusedSize = 0;

    // The memory count starts from zero with each new state, because the allocator is charged for
    // the state itself.
    m_L = lua_newstate(&ScriptEngine::allocate, this);
    if (!m_L) {
        ScriptOutcome o;
        o.kind = ScriptOutcome::Kind::Error;
        o.message = QStringLiteral("The script engine could not start: no memory.");
        m_host.scriptEnded(o);
        return true;
    }
    lua_atpanic(m_L, panic);
    lua_pushcfunction(m_L, &ScriptApi::install);
    // install runs protected, so its failures (memory included) come back as a status rather than
    // a panic. It also creates m_co, on which the chunk is then loaded.
    int status = lua_pcall(m_L, 0, 0, 0);
    if (status == LUA_OK) {
        setHookCount(hookCount);
        // Mode "t" accepts only source text and refuses precompiled chunks.
        status = luaL_loadbufferx(m_co, source.constData(), size_t(source.size()), m_chunkName.constData(), "t");
        if (status != LUA_OK) {
            const QString text = ScriptApi::errorText(m_co, -1);
            end(errorOutcome(text));
            return true;
        }
    } else {
        const QString text = ScriptApi::errorText(m_L, -1);
        end(errorOutcome(text));
        return true;
    }
    resume();
    return true;
}

// m_resuming marks that Lua is running, so stop() and portLost() defer to the end handling here
// instead of closing the state under it.
void ScriptEngine::resume()
{
    Q_ASSERT(m_L && !m_resuming);
    m_wait = Wait::None;
    m_resuming = true;
    m_sliceStart = std::chrono::steady_clock::now();
    int results = 0;
    const int status = lua_resume(m_co, m_L, 0, &results);
    m_resuming = false;
    if (status == LUA_YIELD) {
        lua_pop(m_co, results);
        // A stop that came while a wait was being set up ends it now.
        if (m_halt.reason != Halt::None) {
            m_timer.cancel();
            end(outcomeOfHalt());
            return;
        }
        // A yield that set no wait kind is treated as a slice, so the script goes on at the next
        // turn. The Expect, Sleep and Event kinds instead wait for their own trigger.
        if (m_wait == Wait::Slice || m_wait == Wait::Due || m_wait == Wait::None) {
            m_wait = m_wait == Wait::None ? Wait::Slice : m_wait;
            m_soon.start();
        }
        return;
    }
    // Any status other than a yield means the coroutine returned or raised.
    finishAfter(status);
}

// Cancelling the timer keeps a sleep or expect timeout from also resuming the script once the data
// or event has already done so.
void ScriptEngine::resumeSoon()
{
    m_timer.cancel();
    m_wait = Wait::Due;
    m_soon.start();
}

// A pending halt takes precedence over the status, because raiseHalt ends the script through a Lua
// error. Out-of-memory errors get the cap message in place of Lua's error object.
void ScriptEngine::finishAfter(int status)
{
    if (m_halt.reason != Halt::None) {
        end(outcomeOfHalt());
        return;
    }
    if (status != LUA_OK) {
        end(errorOutcome(status == LUA_ERRMEM ? memoryMessage() : ScriptApi::errorText(m_co, -1)));
        return;
    }
    // With no error, the first failed test block decides the outcome. Otherwise o keeps its
    // default kind.
    ScriptOutcome o;
    for (const ScriptTestCase &t : m_tests) {
        if (t.kind == ScriptOutcome::Kind::Failed) {
            o.kind = ScriptOutcome::Kind::Failed;
            o.message = t.message.isEmpty() ? QStringLiteral("Test \"%1\" failed.").arg(t.name)
                                            : QStringLiteral("Test \"%1\" failed: %2").arg(t.name, t.message);
            o.place = t.place;
            break;
        }
    }
    end(o);
}

ScriptOutcome ScriptEngine::outcomeOfHalt() const
{
    ScriptOutcome o;
    o.place = m_halt.place;
    // A halt raised outside the script's own lines (for example inside a C function) falls back to
    // the innermost script line on the stack.
    if (o.place.line == 0)
        o.place = stackPlace();
    switch (m_halt.reason) {
    case Halt::None:
    case Halt::Passed:
        o.kind = ScriptOutcome::Kind::Passed;
        o.message = m_halt.message;
        // A test block that failed before makes the script fail.
        for (const ScriptTestCase &t : m_tests) {
            if (t.kind == ScriptOutcome::Kind::Failed) {
                o.kind = ScriptOutcome::Kind::Failed;
                o.message = QStringLiteral("Test \"%1\" failed: %2").arg(t.name, t.message);
                o.place = t.place;
                break;
            }
        }
        break;
    case Halt::Failed:
        o.kind = ScriptOutcome::Kind::Failed;
        o.message = m_halt.message;
        break;
    case Halt::Stopped:
        o.kind = ScriptOutcome::Kind::Stopped;
        o.message = QStringLiteral("The script %1 was stopped.").arg(m_name);
        break;
    case Halt::Memory:
        o = errorOutcome(memoryMessage());
        break;
    case Halt::Busy:
        // Example: the default 5000 ms shows as "5 s".
        o = errorOutcome(QStringLiteral("The script computed for %1 s inside a function called from C code (such as "
                                        "the comparison of table.sort), where it cannot give the window its turn, "
                                        "and was stopped.")
                             .arg(m_busyLimitMs / 1000.0));
        break;
    case Halt::PortLost:
        o.kind = ScriptOutcome::Kind::Error;
        o.message = m_halt.message;
        o.portLost = true;
        break;
    }
    return o;
}

QString ScriptEngine::memoryMessage() const
{
    // Shifting by 20 gives whole MB: 256 for the default cap.
    return QStringLiteral("The script used more than %1 MB of memory and was stopped.").arg(m_memoryCap >> 20);
}

// "name.lua:12: text". A text that begins with the script's own position
// keeps it; any other gets the position of the innermost line of the script
// on the stack.
ScriptOutcome ScriptEngine::errorOutcome(const QString &text) const
{
    ScriptOutcome o;
    o.kind = ScriptOutcome::Kind::Error;
    static const QRegularExpression own(QStringLiteral("^(.*?):(\\d+): (.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = own.match(text);
    if (m.hasMatch() && m.captured(1) == m_name) {
        o.place = {m_path, m.captured(2).toInt()};
        o.message = QStringLiteral("%1:%2: %3").arg(m_name).arg(o.place.line).arg(m.captured(3));
        return o;
    }
    o.place = m_halt.place.line > 0 ? m_halt.place : stackPlace();
    o.message = o.place.line > 0 ? QStringLiteral("%1:%2: %3").arg(m_name).arg(o.place.line).arg(text)
                                 : QStringLiteral("%1: %2").arg(m_name, text);
    return o;
}

ScriptPlace ScriptEngine::placeAt(lua_State *L, int level) const
{
    lua_Debug ar;
    if (!L || !lua_getstack(L, level, &ar) || !lua_getinfo(L, "Sl", &ar))
        return {};
    if (ar.currentline <= 0 || m_chunkName != ar.source)
        return {};
    return {m_path, ar.currentline};
}

ScriptPlace ScriptEngine::stackPlace() const
{
    if (!m_co)
        return {};
    lua_Debug ar;
    // Level 0 is the innermost frame, so the first frame that is in the script gives the nearest
    // line.
    for (int level = 0; lua_getstack(m_co, level, &ar); ++level) {
        const ScriptPlace p = placeAt(m_co, level);
        if (p.line > 0)
            return p;
    }
    return {};
}

ScriptPlace ScriptEngine::position() const
{
    ScriptPlace p = stackPlace();
    p.file = m_path;
    return p;
}

QString ScriptEngine::statusText() const
{
    if (!running())
        return QString();
    const ScriptPlace p = position();
    return p.line > 0 ? QStringLiteral("%1:%2").arg(m_name).arg(p.line) : m_name;
}

// The open block is always the last entry. Closing it also leaves the block-ending state and
// restores the normal hook count that ending the block replaced.
void ScriptEngine::closeOpenTest(ScriptOutcome::Kind kind, const QString &message, const ScriptPlace &place)
{
    if (!m_inTest || m_tests.isEmpty())
        return;
    ScriptTestCase &t = m_tests.last();
    t.kind = kind;
    t.message = message;
    if (place.line > 0)
        t.place = place;
    t.endNs = m_clock.nowNs();
    m_inTest = false;
    if (m_blockEnding) {
        m_blockEnding = false;
        setHookCount(hookCount);
    }
}

// The outcome is reported last, after the state has been freed, so running() is already false and
// the host may start another script from inside scriptEnded.
void ScriptEngine::end(ScriptOutcome outcome)
{
    closeOpenTest(outcome.kind, outcome.message, outcome.place);
    m_timer.cancel();
    m_soon.stop();
    m_wait = Wait::None;
    if (m_breakSet && m_port.portOpen())
        (void)m_port.setBreak(false);
    m_breakSet = false;
    m_matcher.clearPatterns();
    closeState();
    m_halt = {};
    m_host.scriptEnded(outcome);
}

// The pointers are cleared before lua_close, so running() and setHookCount already see no state
// while it is freed.
void ScriptEngine::closeState()
{
    if (!m_L)
        return;
    lua_State *L = m_L;
    m_L = nullptr;
    m_co = nullptr;
    lua_close(L);
}

void ScriptEngine::stop()
{
    if (!running())
        return;
    // halt() drops the hook count to 1, so a script running in Lua raises at its next instruction.
    // A script blocked in a command's pause is ended by resume() once the command sender returns.
    halt(Halt::Stopped);
    // Inside a call of the script (a command's pause) the call ends first.
    if (m_resuming)
        return;
    end(outcomeOfHalt());
}

void ScriptEngine::portLost(const QString &message)
{
    if (!running())
        return;
    halt(Halt::PortLost, message);
    if (m_resuming)
        return;
    end(outcomeOfHalt());
}

void ScriptEngine::received(QByteArrayView block)
{
    if (!running())
        return;
    // Data is buffered even when no expect is waiting, so a later expect can match text that
    // arrived before it was called.
    m_matcher.append(block);
    if (m_wait != Wait::Expect)
        return;
    if (std::optional<ExpectMatch> m = m_matcher.take()) {
        m_found = std::move(m);
        // The script goes on from the event loop, once the block has been
        // shown.
        resumeSoon();
    }
}

void ScriptEngine::expectTimedOut()
{
    if (m_wait != Wait::Expect)
        return;
    // finish() gives the matcher its last chance at a match on the data it holds. An empty result
    // tells the expect that it timed out.
    m_found = m_matcher.finish();
    resume();
}

void ScriptEngine::lineEvent(int code)
{
    if (!running() || !eventName(code))
        return;
    // An empty wanted list accepts any event. A match clears the queue, because the wait has taken
    // its event.
    if (m_wait == Wait::Event && (m_eventsWanted.isEmpty() || m_eventsWanted.contains(code))) {
        m_eventFound = code;
        m_events.clear();
        resumeSoon();
        return;
    }
    // Kept for the next wait_event; a script that never waits keeps only
    // the latest.
    if (m_events.size() >= 256)
        m_events.removeFirst();
    m_events.append(code);
}

QString scriptNoteText(const QString &text, const ScriptPlace &from)
{
    if (from.line <= 0)
        return QStringLiteral("note %1").arg(text);
    return QStringLiteral("note %1:%2: %3").arg(QFileInfo(from.file).fileName()).arg(from.line).arg(text);
}
