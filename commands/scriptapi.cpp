/*
 * Implements the Lua functions a script calls, and install() sets up the state: the sandboxed
 * libraries, the globals, the port table, the metatable that marks re() tables, and the coroutine
 * the engine runs the script in. A function that waits is split into a setup step and a
 * continuation. The setup returns a result count, mustYield or mustRaise, and raiseOrYield turns
 * that into a return, a lua_yieldk or a lua_error. Most functions call checkHalt before and after
 * their work, so a halt or an ended test block set on the engine unwinds the script as a light
 * userdata error. C++ objects live in inner blocks that close before lua_error, which leaves the
 * function without returning.
 */
#include "commands/scriptapi.h"

#include "base/clock.h"
#include "commands/luasandbox.h"
#include "commands/scriptengine.h"
#include "commands/scriptsource.h"
#include "serial/serialport.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// What the work part of a function tells the Lua part to do next.
constexpr int mustYield = -1;
// Both are negative, so they never clash with a count of results, which is zero or more.
constexpr int mustRaise = -2;

// The error objects that end a script, and a test block, where they stand.
char haltKey;
// Only the addresses of haltKey and blockKey are used, as the light userdata that raiseHalt
// raises.
char blockKey;

// The registry name of the metatable that marks a table made by re().
const char regexMeta[] = "velmora.regex";
// The wait of expect and port.wait_event when no timeout is given.
constexpr double defaultTimeoutS = 10.0;
// A wait this long or longer (math.huge) has no timeout.
constexpr double foreverS = 1e9;
// The length of port.brk when it is called without an argument.
constexpr lua_Integer defaultBreakMs = 250;

// Script texts are UTF-8; bytes from the line may be anything.
QString textOf(const char *p, size_t n)
{
    return textFromBytes(QByteArrayView(p, qsizetype(n)));
}

// Pushes "name.lua:12: text", the position being the script's line that
// called the function.
void pushError(lua_State *L, const QString &text)
{
    luaL_where(L, 1);
    const QByteArray utf8 = text.toUtf8();
    lua_pushlstring(L, utf8.constData(), size_t(utf8.size()));
    // The position and the text become one string on top of the stack, ready for lua_error.
    lua_concat(L, 2);
}

bool isRegex(lua_State *L, int index)
{
    // When lua_getmetatable finds no metatable it pushes nothing, so this return leaves the stack
    // as it was; otherwise the two values are popped below.
    if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index))
        return false;
    luaL_getmetatable(L, regexMeta);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

// A regular expression over Latin-1 text; flags are letters: i (case),
// m (^ and $ at line breaks), s (. matches line breaks too), x (spaces and
// comments in the pattern).
QString compileRegex(QByteArrayView pattern, QByteArrayView flags, QRegularExpression *out)
{
    QRegularExpression::PatternOptions options;
    // The first letter that is not i, m, s or x ends the compile with a message, e.g. "q" gives
    // unknown flag "q".
    for (const char f : flags) {
        switch (f) {
        case 'i': options |= QRegularExpression::CaseInsensitiveOption; break;
        case 'm': options |= QRegularExpression::MultilineOption; break;
        case 's': options |= QRegularExpression::DotMatchesEverythingOption; break;
        case 'x': options |= QRegularExpression::ExtendedPatternSyntaxOption; break;
        default: return QStringLiteral("unknown flag \"%1\" (flags are i, m, s and x)").arg(QLatin1Char(f));
        }
    }
    // The pattern is read as Latin-1, one character per byte, the same way the matcher's text
    // holds the received bytes.
    QRegularExpression re(QString::fromLatin1(pattern), options);
    if (!re.isValid())
        return QStringLiteral("bad regular expression: %1 at offset %2")
            .arg(re.errorString())
            .arg(re.patternErrorOffset());
    *out = re;
    // An empty string means success, and *out is set only then.
    return QString();
}

// A pattern item of expect: a text, or a table made by re() whose pattern
// and flags are texts.
bool isPatternItem(lua_State *L, int index)
{
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TSTRING)
        return true;
    if (!isRegex(L, index))
        return false;
    // A re() table is a plain table that a script can still change, so both fields are checked
    // again; lua_rawgeti pushes even a nil, so both pushes are popped.
    const bool pattern = lua_rawgeti(L, index, 1) == LUA_TSTRING;
    const bool flags = lua_rawgeti(L, index, 2) == LUA_TSTRING;
    lua_pop(L, 2);
    return pattern && flags;
}

QByteArrayView viewAt(lua_State *L, int index)
{
    size_t n = 0;
    // lua_tolstring turns a number in that slot into a string in place; the view points into Lua's
    // string and holds only while that value stays on the stack.
    const char *p = lua_tolstring(L, index, &n);
    return QByteArrayView(p, qsizetype(n));
}

qint64 secondsToNs(double s)
{
    // Rounded to the nearest nanosecond: 0.25 s gives 250000000. Timers use it only below
    // foreverS, and 1e9 s is 1e18 ns, which fits in qint64.
    return qint64(std::llround(s * 1e9));
}

} // namespace

// ---- setting up

int ScriptApi::install(lua_State *L)
{
    ScriptEngine &e = ScriptEngine::of(L);
    // The libraries; no coroutine (the script is a coroutine of the engine).
    openLuaSandbox(L);

    static const luaL_Reg globals[] = {
        {"send", &ScriptApi::send},       {"expect", &ScriptApi::expect},   {"sleep", &ScriptApi::sleep},
        {"pass", &ScriptApi::pass},       {"fail", &ScriptApi::fail},       {"command", &ScriptApi::command},
        {"press", &ScriptApi::press},     {"release", &ScriptApi::release}, {"re", &ScriptApi::re},
        {"before", &ScriptApi::before},   {"discard", &ScriptApi::discard}, {"now", &ScriptApi::now},
        {"note", &ScriptApi::note},       {"print", &ScriptApi::print},     {"test", &ScriptApi::test},
        {nullptr, nullptr},
    };
    lua_pushglobaltable(L);
    // Set after openLuaSandbox, so this print replaces the one the base library defined.
    luaL_setfuncs(L, globals, 0);
    lua_pop(L, 1);

    static const luaL_Reg portFunctions[] = {
        {"open", &ScriptApi::portOpen},     {"close", &ScriptApi::portClose}, {"is_open", &ScriptApi::portIsOpen},
        {"settings", &ScriptApi::portSettings}, {"dtr", &ScriptApi::portDtr}, {"rts", &ScriptApi::portRts},
        {"brk", &ScriptApi::portBreak},     {"cts", &ScriptApi::portCts},     {"dsr", &ScriptApi::portDsr},
        {"cd", &ScriptApi::portCd},         {"ri", &ScriptApi::portRi},       {"wait_event", &ScriptApi::portWaitEvent},
        {nullptr, nullptr},
    };
    luaL_newlib(L, portFunctions);
    lua_setglobal(L, "port");

    // The metatable is only needed in the registry, where re() and isRegex look it up, so it is
    // popped.
    luaL_newmetatable(L, regexMeta);
    lua_pop(L, 1);

    // lua_newthread pushes the thread and luaL_ref pops it into the registry, which keeps it from
    // being collected while m_co points to it.
    e.m_co = lua_newthread(L);
    luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// ---- ending

int ScriptApi::raiseHalt(lua_State *L)
{
    const ScriptEngine &e = ScriptEngine::of(L);
    // A set halt reason raises haltKey; otherwise only a block is ending, and blockKey is raised.
    lua_pushlightuserdata(L, e.m_halt.reason != ScriptEngine::Halt::None ? &haltKey : &blockKey);
    return lua_error(L);
}

void ScriptApi::checkHalt(lua_State *L)
{
    const ScriptEngine &e = ScriptEngine::of(L);
    if (e.m_halt.reason != ScriptEngine::Halt::None || e.m_blockEnding)
        raiseHalt(L);
}

QString ScriptApi::errorText(lua_State *L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t n = 0;
        const char *p = lua_tolstring(L, index, &n);
        return textOf(p, n);
    }
    case LUA_TNUMBER:
        // Read without turning it into a string, which would allocate.
        return lua_isinteger(L, index) ? QString::number(lua_tointeger(L, index))
                                       : QString::number(lua_tonumber(L, index), 'g', 14);
    default:
        return QStringLiteral("error (an error object of type %1)").arg(QLatin1String(luaL_typename(L, index)));
    }
}

int ScriptApi::requireYieldable(lua_State *L, const char *what)
{
    // Only the engine's own coroutine may yield; inside a metamethod or a table.sort comparison
    // lua_isyieldable is false.
    if (lua_isyieldable(L) && L == ScriptEngine::of(L).m_co)
        return 0;
    pushError(L, QStringLiteral("%1 cannot wait here, inside a function that C code called (a metamethod, or the "
                                "comparison of table.sort)")
                     .arg(QLatin1String(what)));
    return mustRaise;
}

ScriptPlace ScriptApi::callerPlace(lua_State *L)
{
    const ScriptEngine &e = ScriptEngine::of(L);
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        const ScriptPlace p = e.placeAt(L, level);
        if (p.line > 0)
            return p;
    }
    return {e.m_path, 0};
}

int ScriptApi::pass(lua_State *L)
{
    return endBlockOrScript(L, true);
}

int ScriptApi::fail(lua_State *L)
{
    return endBlockOrScript(L, false);
}

// pass() and fail() end the test block they stand in, or else the script.
int ScriptApi::endBlockOrScript(lua_State *L, bool passed)
{
    size_t n = 0;
    const char *message = luaL_optlstring(L, 1, "", &n);
    // Checked before anything is recorded, so a script already ending records no second outcome.
    checkHalt(L);
    {
        ScriptEngine &e = ScriptEngine::of(L);
        const QString text = textOf(message, n);
        const ScriptPlace from = callerPlace(L);
        // Inside a test block only the block ends: its outcome waits in m_block* until
        // testContinue closes the test.
        if (e.m_inTest) {
            e.m_blockEnding = true;
            e.m_blockKind = passed ? ScriptOutcome::Kind::Passed : ScriptOutcome::Kind::Failed;
            e.m_blockMessage = text;
            e.m_blockPlace = from;
            e.setHookCount(1);
        } else {
            e.halt(passed ? ScriptEngine::Halt::Passed : ScriptEngine::Halt::Failed, text, from);
        }
    }
    // Inside a block this raises blockKey, since no halt is set; outside, the halt just set raises
    // haltKey.
    return raiseHalt(L);
}

int ScriptApi::test(lua_State *L)
{
    size_t n = 0;
    const char *name = luaL_checklstring(L, 1, &n);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    checkHalt(L);
    if (ScriptEngine::of(L).m_inTest)
        return luaL_error(L, "test blocks cannot be nested");
    {
        ScriptEngine &e = ScriptEngine::of(L);
        ScriptTestCase t;
        t.name = textOf(name, n);
        t.place = callerPlace(L);
        t.startNs = e.m_clock.nowNs();
        e.m_tests.append(t);
        e.m_inTest = true;
    }
    // Extra arguments are dropped, so the block's function is on top at index 2, which lua_pcallk
    // calls with no arguments.
    lua_settop(L, 2);
    // If the block yields (expect, sleep), Lua later calls testContinue itself with the final
    // status; if it does not, testContinue is called here with the status lua_pcallk returned.
    return testContinue(L, lua_pcallk(L, 0, 0, 0, 0, &ScriptApi::testContinue), 0);
}

int ScriptApi::testContinue(lua_State *L, int status, lua_KContext)
{
    ScriptEngine &e = ScriptEngine::of(L);
    // A halt goes past the block and ends the script.
    if (e.m_halt.reason != ScriptEngine::Halt::None)
        return raiseHalt(L);
    // pass() or fail() in the block, even one the block caught.
    if (e.m_blockEnding) {
        e.closeOpenTest(e.m_blockKind, e.m_blockMessage, e.m_blockPlace);
        // Drops the error object the protected call left, so test returns nothing and the script
        // goes on after the block.
        lua_settop(L, 2);
        return 0;
    }
    // LUA_YIELD arrives when the block yielded and then finished without an error.
    if (status == LUA_OK || status == LUA_YIELD) {
        e.closeOpenTest(ScriptOutcome::Kind::Passed, QString(), {});
        return 0;
    }
    // An error in the block: the test errs, and the script ends with it.
    {
        const ScriptOutcome o =
            e.errorOutcome(status == LUA_ERRMEM ? e.memoryMessage() : errorText(L, -1));
        e.closeOpenTest(ScriptOutcome::Kind::Error, o.message, o.place);
    }
    // Raises again the error object the protected call left on top.
    return lua_error(L);
}

// ---- sending

int ScriptApi::send(lua_State *L)
{
    size_t n = 0;
    const char *bytes = luaL_checklstring(L, 1, &n);
    checkHalt(L);
    if (sendWork(L, bytes, n) == mustRaise)
        return lua_error(L);
    // Catches a halt set during the send, such as the PortLost halt that sendWork sets.
    checkHalt(L);
    return 0;
}

int ScriptApi::sendWork(lua_State *L, const char *bytes, size_t size)
{
    ScriptEngine &e = ScriptEngine::of(L);
    const ScriptPlace from = callerPlace(L);
    const Result r = e.m_line.send(QByteArray(bytes, qsizetype(size)), from);
    if (r)
        return 0;
    // A lost device ends the script as a PortLost halt: 0 is returned and the caller's checkHalt
    // raises it.
    if (e.m_port.lostDevice()) {
        e.halt(ScriptEngine::Halt::PortLost, r.error(), from);
        return 0;
    }
    pushError(L, r.error());
    return mustRaise;
}

int ScriptApi::command(lua_State *L)
{
    // The argument types are checked before any work, so a bad argument raises before the port is
    // touched; commandWork reads them again.
    luaL_checkstring(L, 1);
    luaL_optstring(L, 2, "$");
    luaL_optstring(L, 3, "~");
    checkHalt(L);
    if (commandWork(L, 0) == mustRaise)
        return lua_error(L);
    checkHalt(L);
    return 0;
}

int ScriptApi::press(lua_State *L)
{
    return slotCommand(L, 1);
}

int ScriptApi::release(lua_State *L)
{
    return slotCommand(L, 2);
}

// press and release: the slot's command of that kind, as the Tx button sends it.
int ScriptApi::slotCommand(lua_State *L, int kind)
{
    const lua_Integer slot = luaL_checkinteger(L, 1);
    // The range matches the ten slots of the command table.
    luaL_argcheck(L, slot >= 1 && slot <= 10, 1, "a slot from 1 to 10 expected");
    checkHalt(L);
    if (commandWork(L, kind) == mustRaise)
        return lua_error(L);
    checkHalt(L);
    return 0;
}

// kind 0: the command text at 1 with the identifiers at 2 and 3; 1 and 2:
// the PRESS and RELEASE command of the slot at 1. The command sender serves
// events in its pauses; a stop meanwhile is seen when it returns.
int ScriptApi::commandWork(lua_State *L, int kind)
{
    ScriptEngine &e = ScriptEngine::of(L);
    const ScriptPlace from = callerPlace(L);
    // Checked before anything is sent.
    if (!e.m_port.portOpen()) {
        pushError(L, QStringLiteral("The port is not open."));
        return mustRaise;
    }
    Result r;
    if (kind == 0) {
        // An absent or nil identifier takes "$" or "~", the values of an empty slot.
        const QByteArrayView hexId = lua_isnoneornil(L, 2) ? QByteArrayView("$") : viewAt(L, 2);
        const QByteArrayView delayId = lua_isnoneornil(L, 3) ? QByteArrayView("~") : viewAt(L, 3);
        r = e.m_commands.sendText(viewAt(L, 1).toByteArray(), hexId.toByteArray(), delayId.toByteArray(), from);
    } else {
        // The cast cannot lose anything, since slotCommand has checked the range.
        const int slot = int(lua_tointeger(L, 1));
        r = kind == 1 ? e.m_commands.press(slot, from) : e.m_commands.release(slot, from);
    }
    if (r)
        return 0;
    if (e.m_port.lostDevice()) {
        e.halt(ScriptEngine::Halt::PortLost, r.error(), from);
        return 0;
    }
    pushError(L, r.error());
    return mustRaise;
}

// ---- waiting

int ScriptApi::re(lua_State *L)
{
    size_t n = 0, f = 0;
    const char *pattern = luaL_checklstring(L, 1, &n);
    const char *flags = luaL_optlstring(L, 2, "", &f);
    int r = 0;
    {
        QRegularExpression re;
        // The regular expression is compiled here only to reject a bad pattern or flag at once;
        // expectSetup compiles it again from the stored texts.
        const QString problem = compileRegex(QByteArrayView(pattern, qsizetype(n)), QByteArrayView(flags, qsizetype(f)), &re);
        if (!problem.isEmpty()) {
            pushError(L, problem);
            r = mustRaise;
        }
    }
    if (r == mustRaise)
        return lua_error(L);
    lua_createtable(L, 2, 0);
    // The table keeps the pattern string at 1 and the flags at 2, "" when none were given.
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushlstring(L, flags, f);
    lua_rawseti(L, -2, 2);
    luaL_setmetatable(L, regexMeta);
    return 1;
}

int ScriptApi::expect(lua_State *L)
{
    checkHalt(L);
    luaL_checkany(L, 1);
    // A table is a list of alternatives unless it carries the re() metatable.
    const bool list = lua_type(L, 1) == LUA_TTABLE && !isRegex(L, 1);
    if (!list && !isPatternItem(L, 1))
        return luaL_argerror(L, 1, "a text, a re\"...\" or a list of them expected");
    if (list) {
        const lua_Unsigned count = lua_rawlen(L, 1);
        if (count == 0)
            return luaL_argerror(L, 1, "the list of alternatives is empty");
        for (lua_Unsigned i = 1; i <= count; ++i) {
            lua_rawgeti(L, 1, lua_Integer(i));
            const bool ok = isPatternItem(L, -1);
            lua_pop(L, 1);
            if (!ok)
                return luaL_error(L, "bad argument #1 to 'expect' (item %d is neither a text nor a re\"...\")", int(i));
        }
    }
    double timeout = defaultTimeoutS;
    // A second argument wins over the list's timeout field; with neither, the wait is 10 s.
    if (!lua_isnoneornil(L, 2)) {
        timeout = luaL_checknumber(L, 2);
    } else if (list) {
        lua_pushliteral(L, "timeout");
        if (lua_rawget(L, 1) != LUA_TNIL)
            timeout = luaL_checknumber(L, -1);
        lua_pop(L, 1);
    }
    // With NaN both timeout <= 0 and timeout < foreverS are false, so the wait would have no poll
    // and no timer.
    luaL_argcheck(L, !std::isnan(timeout), 2, "the timeout is not a number");
    // Leaves the alternatives at 1 and the timeout at 2, where expectSetup reads them.
    lua_settop(L, 1);
    lua_pushnumber(L, timeout);
    return raiseOrYield(L, expectSetup(L), &ScriptApi::expectContinue);
}

// What a setup step returned: raise its error, wait with the continuation
// k, or return its results now.
int ScriptApi::raiseOrYield(lua_State *L, int setupResult, lua_KFunction k)
{
    if (setupResult == mustRaise)
        return lua_error(L);
    // Yields no values; on resume the Lua call continues in k, whose return values become the
    // function's results.
    if (setupResult == mustYield)
        return lua_yieldk(L, 0, 0, k);
    return setupResult;
}

// The alternatives at 1, the timeout at 2: a match already waiting is
// returned at once; else the script waits.
int ScriptApi::expectSetup(lua_State *L)
{
    ScriptEngine &e = ScriptEngine::of(L);
    const double timeout = lua_tonumber(L, 2);
    {
        QList<ExpectPattern> patterns;
        const bool list = !isRegex(L, 1) && lua_type(L, 1) == LUA_TTABLE;
        const lua_Unsigned count = list ? lua_rawlen(L, 1) : 1;
        for (lua_Unsigned i = 1; i <= count; ++i) {
            if (list)
                lua_rawgeti(L, 1, lua_Integer(i));
            else
                lua_pushvalue(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING) {
                patterns.append(ExpectPattern::plain(viewAt(L, -1).toByteArray()));
            } else {
                lua_rawgeti(L, -1, 1);
                lua_rawgeti(L, -2, 2);
                QRegularExpression re;
                const QString problem = compileRegex(viewAt(L, -2), viewAt(L, -1), &re);
                lua_pop(L, 2);
                if (!problem.isEmpty()) {
                    // The item is popped before the message is pushed, so the message is on top
                    // for lua_error.
                    lua_pop(L, 1);
                    pushError(L, problem);
                    return mustRaise;
                }
                patterns.append(ExpectPattern::regular(re));
            }
            lua_pop(L, 1);
        }
        // The new search runs over the bytes already waiting.
        e.m_matcher.setPatterns(patterns);
    }
    e.m_found = e.m_matcher.take();
    if (!e.m_found && timeout <= 0)
        e.m_found = e.m_matcher.finish();
    // A poll with no match returns nil at once.
    if (e.m_found || timeout <= 0)
        return pushFound(L);
    if (requireYieldable(L, "expect") == mustRaise) {
        // The patterns are cleared, so the matcher is not left searching for an expect that
        // raised.
        e.m_matcher.clearPatterns();
        return mustRaise;
    }
    e.m_wait = ScriptEngine::Wait::Expect;
    // From foreverS up no timer is started, so no timeout ends the wait.
    if (timeout < foreverS)
        e.m_timer.start(e.m_clock.nowNs() + secondsToNs(timeout), [&e] { e.expectTimedOut(); });
    return mustYield;
}

int ScriptApi::expectContinue(lua_State *L, int, lua_KContext)
{
    checkHalt(L);
    return pushFound(L);
}

// expect's results: the alternative's number, the text matched and the
// captures; nil on a timeout. Either way before() tells what came before.
int ScriptApi::pushFound(lua_State *L)
{
    ScriptEngine &e = ScriptEngine::of(L);
    e.m_matcher.clearPatterns();
    // No match: before() then gives every waiting byte, and these stay in the stream for the next
    // expect or discard().
    if (!e.m_found) {
        e.m_before = e.m_matcher.pending();
        lua_pushnil(L);
        return 1;
    }
    const ExpectMatch &m = *e.m_found;
    e.m_before = m.before;
    // Room for the index, the text and every capture.
    luaL_checkstack(L, int(m.captures.size()) + 2, "too many captures");
    // The alternative's number counts from 1 for Lua.
    lua_pushinteger(L, m.index + 1);
    lua_pushlstring(L, m.text.constData(), size_t(m.text.size()));
    for (const QByteArray &c : m.captures) {
        // A null capture is a group that took no part and gives nil; an empty capture gives "".
        if (c.isNull())
            lua_pushnil(L);
        else
            lua_pushlstring(L, c.constData(), size_t(c.size()));
    }
    return int(m.captures.size()) + 2;
}

int ScriptApi::before(lua_State *L)
{
    const ScriptEngine &e = ScriptEngine::of(L);
    lua_pushlstring(L, e.m_before.constData(), size_t(e.m_before.size()));
    return 1;
}

int ScriptApi::discard(lua_State *L)
{
    ScriptEngine &e = ScriptEngine::of(L);
    // The bytes are pushed as a Lua string before discard() empties the stream.
    lua_pushlstring(L, e.m_matcher.pending().constData(), size_t(e.m_matcher.pending().size()));
    (void)e.m_matcher.discard();
    return 1;
}

int ScriptApi::sleep(lua_State *L)
{
    const double seconds = luaL_checknumber(L, 1);
    checkHalt(L);
    if (requireYieldable(L, "sleep") == mustRaise)
        return lua_error(L);
    ScriptEngine &e = ScriptEngine::of(L);
    // Zero or a negative number of seconds takes the Slice branch.
    if (seconds > 0) {
        e.m_wait = ScriptEngine::Wait::Sleep;
        if (seconds < foreverS)
            e.m_timer.start(e.m_clock.nowNs() + secondsToNs(seconds), [&e] {
                // The timer resumes only a script still sleeping, so a timer left over from an
                // ended wait does nothing.
                if (e.m_wait == ScriptEngine::Wait::Sleep)
                    e.resume();
            });
    } else {
        // sleep(0) still gives the event loop its turn.
        e.m_wait = ScriptEngine::Wait::Slice;
    }
    return lua_yieldk(L, 0, 0, &ScriptApi::afterWait);
}

int ScriptApi::afterWait(lua_State *L, int, lua_KContext)
{
    checkHalt(L);
    return 0;
}

int ScriptApi::now(lua_State *L)
{
    const ScriptEngine &e = ScriptEngine::of(L);
    // Seconds since the engine's start, e.g. 1500000000 ns gives 1.5.
    lua_pushnumber(L, double(e.m_clock.nowNs() - e.m_startNs) / 1e9);
    return 1;
}

// ---- telling

// Joins the arguments as tostring() shows them, with separator between.
int ScriptApi::joinedText(lua_State *L, const char *separator)
{
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            luaL_addstring(&b, separator);
        // luaL_tolstring pushes the value as tostring() shows it, honouring __tostring, and
        // luaL_addvalue moves it into the buffer.
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    // The joined text is on top, where note and print read it at -1.
    luaL_pushresult(&b);
    return 1;
}

int ScriptApi::note(lua_State *L)
{
    joinedText(L, " ");
    checkHalt(L);
    {
        ScriptEngine &e = ScriptEngine::of(L);
        size_t n = 0;
        const char *text = lua_tolstring(L, -1, &n);
        // The note carries the script position that called it, found as callerPlace finds it.
        e.m_host.scriptNote(textOf(text, n), callerPlace(L));
    }
    checkHalt(L);
    return 0;
}

int ScriptApi::print(lua_State *L)
{
    joinedText(L, "\t");
    checkHalt(L);
    {
        ScriptEngine &e = ScriptEngine::of(L);
        size_t n = 0;
        const char *text = lua_tolstring(L, -1, &n);
        e.m_host.scriptPrint(textOf(text, n));
    }
    checkHalt(L);
    return 0;
}

// ---- the port

int ScriptApi::portOpen(lua_State *L)
{
    checkHalt(L);
    if (setPortOpen(L, true) == mustRaise)
        return lua_error(L);
    checkHalt(L);
    return 0;
}

int ScriptApi::portClose(lua_State *L)
{
    checkHalt(L);
    if (setPortOpen(L, false) == mustRaise)
        return lua_error(L);
    checkHalt(L);
    return 0;
}

int ScriptApi::setPortOpen(lua_State *L, bool open)
{
    ScriptEngine &e = ScriptEngine::of(L);
    const bool was = e.m_port.portOpen();
    const Result r = e.m_port.setPortOpen(open);
    // The host hears of a change of state even when the call failed, and hears nothing when the
    // state did not change.
    if (e.m_port.portOpen() != was)
        e.m_host.scriptChangedPort(e.m_port.portOpen());
    if (r)
        return 0;
    pushError(L, r.error());
    return mustRaise;
}

int ScriptApi::portIsOpen(lua_State *L)
{
    lua_pushboolean(L, ScriptEngine::of(L).m_port.portOpen());
    return 1;
}

int ScriptApi::portSettings(lua_State *L)
{
    size_t n = 0;
    // Without an argument the settings are only read.
    const char *text = luaL_optlstring(L, 1, nullptr, &n);
    checkHalt(L);
    int r = 0;
    {
        ScriptEngine &e = ScriptEngine::of(L);
        if (text) {
            const Result set = e.m_port.setSettings(QString::fromLatin1(text, qsizetype(n)));
            if (!set) {
                pushError(L, set.error());
                r = mustRaise;
            }
        }
        if (r == 0) {
            // The settings in force after any change are returned as a text.
            const QByteArray now = e.m_port.settings().toLatin1();
            lua_pushlstring(L, now.constData(), size_t(now.size()));
            r = 1;
        }
    }
    if (r == mustRaise)
        return lua_error(L);
    return r;
}

int ScriptApi::portDtr(lua_State *L)
{
    checkHalt(L);
    if (setLine(L, 0) == mustRaise)
        return lua_error(L);
    return 1;
}

int ScriptApi::portRts(lua_State *L)
{
    checkHalt(L);
    if (setLine(L, 1) == mustRaise)
        return lua_error(L);
    return 1;
}

// which 0: DTR, 1: RTS. With an argument sets the line; returns its value.
int ScriptApi::setLine(lua_State *L, int which)
{
    ScriptEngine &e = ScriptEngine::of(L);
    if (!lua_isnoneornil(L, 1)) {
        // lua_toboolean makes any value other than false and nil turn the line on, 0 included.
        const bool on = lua_toboolean(L, 1);
        const Result r = which == 0 ? e.m_port.setDtrEnable(on) : e.m_port.setRtsEnable(on);
        if (!r) {
            pushError(L, r.error());
            return mustRaise;
        }
    }
    // The line's value is read back from the port, set or not.
    lua_pushboolean(L, which == 0 ? e.m_port.dtrEnable() : e.m_port.rtsEnable());
    return 1;
}

int ScriptApi::portBreak(lua_State *L)
{
    const lua_Integer ms = luaL_optinteger(L, 1, defaultBreakMs);
    // At most 60000 ms, so ms * 1000000 is at most 6e10 ns.
    luaL_argcheck(L, ms >= 0 && ms <= 60000, 1, "a break of 0 to 60000 ms expected");
    checkHalt(L);
    // Checked before the break is set, so a refused wait does not leave the line in break.
    if (requireYieldable(L, "port.brk") == mustRaise)
        return lua_error(L);
    int r = 0;
    {
        ScriptEngine &e = ScriptEngine::of(L);
        const Result on = e.m_port.setBreak(true);
        if (!on) {
            pushError(L, on.error());
            r = mustRaise;
        } else {
            // m_breakSet tells that the break is on while the script waits.
            e.m_breakSet = true;
            e.m_wait = ScriptEngine::Wait::Sleep;
            e.m_timer.start(e.m_clock.nowNs() + ms * 1000000, [&e] {
                if (e.m_wait == ScriptEngine::Wait::Sleep)
                    e.resume();
            });
        }
    }
    if (r == mustRaise)
        return lua_error(L);
    return lua_yieldk(L, 0, 0, &ScriptApi::breakContinue);
}

int ScriptApi::breakContinue(lua_State *L, int, lua_KContext)
{
    checkHalt(L);
    int r = 0;
    {
        ScriptEngine &e = ScriptEngine::of(L);
        // The flag is cleared before the break is turned off, whether or not that succeeds.
        e.m_breakSet = false;
        const Result off = e.m_port.setBreak(false);
        if (!off) {
            pushError(L, off.error());
            r = mustRaise;
        }
    }
    if (r == mustRaise)
        return lua_error(L);
    return 0;
}

int ScriptApi::portCts(lua_State *L)
{
    return holding(L, int(SerialPort::ModemLine::Cts));
}

int ScriptApi::portDsr(lua_State *L)
{
    return holding(L, int(SerialPort::ModemLine::Dsr));
}

int ScriptApi::portCd(lua_State *L)
{
    return holding(L, int(SerialPort::ModemLine::Cd));
}

int ScriptApi::portRi(lua_State *L)
{
    return holding(L, int(SerialPort::ModemLine::Ri));
}

// The line's state, or nil and the reason when the device cannot tell (a
// pseudo-terminal, a closed port).
int ScriptApi::holding(lua_State *L, int line)
{
    checkHalt(L);
    const SerialPort &port = ScriptEngine::of(L).m_port;
    QString why;
    std::optional<bool> v;
    switch (SerialPort::ModemLine(line)) {
    case SerialPort::ModemLine::Cd: v = port.cdHolding(&why); break;
    case SerialPort::ModemLine::Cts: v = port.ctsHolding(&why); break;
    case SerialPort::ModemLine::Dsr: v = port.dsrHolding(&why); break;
    case SerialPort::ModemLine::Ri: v = port.riHolding(&why); break;
    }
    // The port could tell the line's state.
    if (v) {
        lua_pushboolean(L, *v);
        return 1;
    }
    lua_pushnil(L);
    const QByteArray text = why.toUtf8();
    lua_pushlstring(L, text.constData(), size_t(text.size()));
    return 2;
}

int ScriptApi::portWaitEvent(lua_State *L)
{
    checkHalt(L);
    const char *names = "an event name expected: cts, dsr, cd, ring, eof, break, cts_timeout, dsr_timeout, frame, "
                        "overrun, cd_timeout, rx_overflow, parity, tx_full, dcb";
    if (lua_type(L, 1) == LUA_TSTRING) {
        // eventCode gives 0 for a name it does not know.
        luaL_argcheck(L, ScriptEngine::eventCode(viewAt(L, 1)) != 0, 1, names);
    } else if (lua_type(L, 1) == LUA_TTABLE) {
        const lua_Unsigned count = lua_rawlen(L, 1);
        for (lua_Unsigned i = 1; i <= count; ++i) {
            const bool ok = lua_rawgeti(L, 1, lua_Integer(i)) == LUA_TSTRING && ScriptEngine::eventCode(viewAt(L, -1)) != 0;
            lua_pop(L, 1);
            luaL_argcheck(L, ok, 1, names);
        }
    } else if (!lua_isnoneornil(L, 1)) {
        return luaL_argerror(L, 1, names);
    }
    const double timeout = luaL_optnumber(L, 2, defaultTimeoutS);
    luaL_argcheck(L, !std::isnan(timeout), 2, "the timeout is not a number");
    lua_settop(L, 2);
    lua_pushnumber(L, timeout);
    // Index 2 now holds the timeout as a number even when none was given.
    lua_replace(L, 2);
    return raiseOrYield(L, waitEventSetup(L), &ScriptApi::eventContinue);
}

int ScriptApi::waitEventSetup(lua_State *L)
{
    ScriptEngine &e = ScriptEngine::of(L);
    const double timeout = lua_tonumber(L, 2);
    e.m_eventsWanted.clear();
    if (lua_type(L, 1) == LUA_TSTRING) {
        e.m_eventsWanted.append(ScriptEngine::eventCode(viewAt(L, 1)));
    } else if (lua_type(L, 1) == LUA_TTABLE) {
        const lua_Unsigned count = lua_rawlen(L, 1);
        for (lua_Unsigned i = 1; i <= count; ++i) {
            lua_rawgeti(L, 1, lua_Integer(i));
            e.m_eventsWanted.append(ScriptEngine::eventCode(viewAt(L, -1)));
            lua_pop(L, 1);
        }
    }
    // An event that came since the last wait counts.
    for (qsizetype i = 0; i < e.m_events.size(); ++i) {
        const int code = e.m_events[i];
        // The first wanted event is taken with every event before it: for [cts, ring, dsr],
        // wanting ring returns "ring" and leaves [dsr]; wanting dsr empties the queue.
        if (e.m_eventsWanted.isEmpty() || e.m_eventsWanted.contains(code)) {
            e.m_events.remove(0, i + 1);
            lua_pushstring(L, ScriptEngine::eventName(code));
            return 1;
        }
    }
    // A poll that finds nothing drops the queued events and returns nil.
    if (timeout <= 0) {
        e.m_events.clear();
        lua_pushnil(L);
        return 1;
    }
    if (requireYieldable(L, "port.wait_event") == mustRaise)
        return mustRaise;
    e.m_wait = ScriptEngine::Wait::Event;
    // 0 means no event yet; eventContinue turns it into nil.
    e.m_eventFound = 0;
    if (timeout < foreverS)
        e.m_timer.start(e.m_clock.nowNs() + secondsToNs(timeout), [&e] {
            // The timer acts only if the script is still waiting for an event.
            if (e.m_wait != ScriptEngine::Wait::Event)
                return;
            e.m_eventFound = 0;
            // A timeout drops the queued events, and the script gets nil.
            e.m_events.clear();
            e.resume();
        });
    return mustYield;
}

int ScriptApi::eventContinue(lua_State *L, int, lua_KContext)
{
    checkHalt(L);
    const ScriptEngine &e = ScriptEngine::of(L);
    if (e.m_eventFound)
        lua_pushstring(L, ScriptEngine::eventName(e.m_eventFound));
    else
        lua_pushnil(L);
    return 1;
}
