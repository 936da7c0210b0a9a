/*
 * Runs a Lua function plot(line) for each line in a state of its own, whose allocator counts bytes
 * against a cap and whose count hook stops a call past its instruction budget. loadText runs the
 * file under lua_pcall and wraps plot in a closure kept in the registry. read calls that closure
 * under lua_pcall, collect turns its results into named values, and failed counts failures in a
 * row until the reader stops.
 */
#include "plot/luareader.h"

#include "commands/luasandbox.h"
#include "commands/scriptapi.h"
#include "commands/scriptsource.h"
#include "plot/separatedreader.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <lua.hpp>

namespace {

// Instructions between two looks at the budget.
constexpr int hookCount = 1000;

int panic(lua_State *L)
{
    // Every call into Lua runs protected; this is a fault of the program.
    std::fprintf(stderr, "Lua panic: %s\n", lua_tostring(L, -1));
    std::abort();
}

QString valueName(lua_Integer position)
{
    static const QStringList names = [] {
        QStringList n;
        for (int i = 1; i <= 64; ++i)
            n << QStringLiteral("Value %1").arg(i);
        return n;
    }();
    return position >= 1 && position <= names.size() ? names[int(position - 1)]
                                                      : QStringLiteral("Value %1").arg(position);
}

// Handed to loadProtected as light user data; both pointers are read only during the lua_pcall in
// loadText.
struct LoadArgs
{
    const QByteArray *source;
    const char *chunkName;
};

} // namespace

LuaReader::LuaReader(qint64 instructionBudget, qint64 memoryCap) : m_budget(instructionBudget), m_memoryCap(memoryCap)
{
}

LuaReader::~LuaReader()
{
    if (m_L)
        lua_close(m_L);
}

// Lua's allocator: nsize 0 frees, and a null ptr means osize is no size, so it counts as 0. Only
// growth is held to the cap, so shrinking and freeing work even above it. Example: with used = cap
// - 50, a new block of 100 bytes gives grown = cap + 50 and is refused.
void *LuaReader::allocate(void *ud, void *ptr, size_t osize, size_t nsize)
{
    auto *r = static_cast<LuaReader *>(ud);
    const qint64 old = ptr ? qint64(osize) : 0;
    if (nsize == 0) {
        std::free(ptr);
        r->m_memoryUsed -= old;
        return nullptr;
    }
    const qint64 grown = r->m_memoryUsed - old + qint64(nsize);
    if (qint64(nsize) > old && grown > r->m_memoryCap)
        return nullptr;
    void *p = std::realloc(ptr, nsize);
    if (!p)
        return nullptr;
    r->m_memoryUsed = grown;
    return p;
}

void LuaReader::hook(lua_State *L, lua_Debug *)
{
    void *ud = nullptr;
    // The reader is the allocator's user data given to lua_newstate, so the hook needs no other
    // link to it.
    lua_getallocf(L, &ud);
    auto *r = static_cast<LuaReader *>(ud);
    r->m_ran += hookCount;
    if (r->m_ran > r->m_budget) {
        // Where the function stands now (level 0 in a hook).
        luaL_where(L, 0);
        lua_pushfstring(L, "plot(line) ran for more than %d instructions", int(std::min<qint64>(r->m_budget, INT_MAX)));
        lua_concat(L, 2);
        // lua_error leaves through the lua_pcall around the call, which then fails with the
        // location and this message.
        lua_error(L);
    }
}

int LuaReader::loadProtected(lua_State *L)
{
    const auto *args = static_cast<const LoadArgs *>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    openLuaSandbox(L);
    // Nothing to print to: print() writes nowhere.
    lua_pushcfunction(L, [](lua_State *) { return 0; });
    lua_setglobal(L, "print");
    // Mode "t" takes text chunks only; a precompiled chunk fails to load.
    if (luaL_loadbufferx(L, args->source->constData(), size_t(args->source->size()), args->chunkName, "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, 0);
    if (lua_getglobal(L, "plot") != LUA_TFUNCTION)
        return luaL_error(L, "%s defines no function plot(line)", args->chunkName + 1);
    return 1;
}

std::unique_ptr<LuaReader> LuaReader::load(const QString &path, QString *error)
{
    QByteArray source;
    if (const Result r = readScriptSource(path, &source); !r) {
        *error = r.error();
        return nullptr;
    }
    return loadText(source, QFileInfo(path).fileName(), error);
}

std::unique_ptr<LuaReader> LuaReader::loadText(const QByteArray &source, const QString &name, QString *error,
                                               qint64 instructionBudget, qint64 memoryCap)
{
    std::unique_ptr<LuaReader> r(new LuaReader(instructionBudget, memoryCap));
    r->m_chunkName = '@' + name.toUtf8();
    r->m_L = lua_newstate(&LuaReader::allocate, r.get());
    if (!r->m_L) {
        *error = QStringLiteral("The plot's Lua reader could not start: no memory.");
        return nullptr;
    }
    lua_State *L = r->m_L;
    lua_atpanic(L, panic);
    lua_sethook(L, &LuaReader::hook, LUA_MASKCOUNT, hookCount);
    // Running the file may take ten calls' worth.
    r->m_ran = -9 * r->m_budget;
    LoadArgs args{&source, r->m_chunkName.constData()};
    lua_pushcfunction(L, &LuaReader::loadProtected);
    lua_pushlightuserdata(L, &args);
    // Returning nullptr destroys r, whose destructor closes the state.
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        *error = ScriptApi::errorText(L, -1);
        return nullptr;
    }
    // The call of plot(line) is made once: a call may not allocate outside
    // the protection of lua_pcall.
    lua_pushcfunction(L, &LuaReader::makeCall);
    // makeCall goes below the plot function that loadProtected left, so plot becomes its argument
    // and then its upvalue.
    lua_insert(L, 1);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        *error = QStringLiteral("The plot's Lua reader could not start: no memory.");
        return nullptr;
    }
    // luaL_ref pops the closure and keeps it in the registry, where read fetches it by m_callRef.
    r->m_callRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    return r;
}

// A closure over plot that reads the line from light user data and its
// length, made inside the protection of lua_pcall.
int LuaReader::makeCall(lua_State *L)
{
    lua_pushcclosure(L, &LuaReader::callProtected, 1);
    return 1;
}

int LuaReader::callProtected(lua_State *L)
{
    // The line comes as a pointer and a length, so its Lua string is made only here, under
    // lua_pcall; a null pointer from an empty view becomes an empty string.
    const auto *line = static_cast<const char *>(lua_touserdata(L, 1));
    const auto size = size_t(lua_tointeger(L, 2));
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushlstring(L, line ? line : "", size);
    lua_call(L, 1, LUA_MULTRET);
    return lua_gettop(L);
}

PlotReader::Outcome LuaReader::read(QByteArrayView line, PlotValues &out)
{
    out.clear();
    if (m_stopped)
        return Outcome::Failed;
    lua_State *L = m_L;
    lua_settop(L, 0);
    // Each line gets the whole budget; m_memoryUsed is not reset, so the cap holds for the state
    // as a whole.
    m_ran = 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_callRef);
    lua_pushlightuserdata(L, const_cast<char *>(line.data()));
    lua_pushinteger(L, lua_Integer(line.size()));
    const int status = lua_pcall(L, 2, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        // LUA_ERRMEM comes from allocate refusing to grow; a cap of 33,554,432 bytes shows as 32
        // MB through >> 20.
        m_lastError = status == LUA_ERRMEM
                          ? QStringLiteral("plot(line) used more than %1 MB of memory").arg(m_memoryCap >> 20)
                          : ScriptApi::errorText(L, -1);
        lua_settop(L, 0);
        failed();
        return Outcome::Failed;
    }
    m_failuresInARow = 0;
    // Room to look at the results; without it they are passed over.
    if (lua_checkstack(L, 4))
        collect(lua_gettop(L), out);
    lua_settop(L, 0);
    return hasNumber(out) ? Outcome::Values : Outcome::NoNumbers;
}

// Reads the results without calling anything that can raise an error: only
// numbers and string keys are taken, as they are.
void LuaReader::collect(int results, PlotValues &out)
{
    lua_State *L = m_L;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto numberAt = [L](int index, double *value) {
        if (lua_type(L, index) != LUA_TNUMBER)
            return false;
        *value = lua_tonumber(L, index);
        return true;
    };
    // Only raw reads are used on the table, so none of its metamethods run.
    if (results >= 1 && lua_type(L, 1) == LUA_TTABLE) {
        // Positions first, in order, then names in order of their text,
        // so new series come in the same order every time.
        const lua_Integer length = std::min<lua_Integer>(lua_rawlen(L, 1), maxValues);
        for (lua_Integer i = 1; i <= length; ++i) {
            lua_rawgeti(L, 1, i);
            double v = 0;
            if (numberAt(-1, &v))
                out.push_back({valueName(i), std::isfinite(v) ? v : nan});
            lua_pop(L, 1);
        }
        PlotValues named;
        lua_pushnil(L);
        while (lua_next(L, 1) != 0) {
            double v = 0;
            // Keys are checked to be strings before lua_tolstring, which would turn a number key
            // into a string in place and upset lua_next; at most maxValues names are kept, in
            // lua_next's order.
            if (lua_type(L, -2) == LUA_TSTRING && numberAt(-1, &v) && int(named.size()) < maxValues) {
                size_t n = 0;
                const char *key = lua_tolstring(L, -2, &n);
                named.push_back({QString::fromUtf8(key, qsizetype(std::min<size_t>(n, 64))), std::isfinite(v) ? v : nan});
            }
            lua_pop(L, 1);
        }
        std::sort(named.begin(), named.end(), [](const PlotValue &a, const PlotValue &b) { return a.name < b.name; });
        for (PlotValue &v : named) {
            if (int(out.size()) >= maxValues)
                break;
            out.push_back(std::move(v));
        }
        return;
    }
    // Results that are no number leave gaps: plot returning 1.5, "x", 3 gives Value 1 = 1.5 and
    // Value 3 = 3.
    for (int i = 1; i <= std::min(results, maxValues); ++i) {
        double v = 0;
        if (numberAt(i, &v))
            out.push_back({valueName(i), std::isfinite(v) ? v : nan});
    }
}

void LuaReader::failed()
{
    // Only the failuresToStop-th failure in a row stops the reader, after which read fails every
    // line at once.
    if (++m_failuresInARow < failuresToStop)
        return;
    m_stopped = true;
    m_stopMessage = QStringLiteral("The plot's Lua function failed on %1 lines in a row and was stopped. The last "
                                   "error: %2")
                        .arg(failuresToStop)
                        .arg(m_lastError);
}

QString LuaReader::takeStopMessage()
{
    // The message is handed out once; later calls get an empty string.
    return std::exchange(m_stopMessage, QString());
}
