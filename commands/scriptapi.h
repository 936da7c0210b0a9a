#pragma once

#include "commands/scriptinterfaces.h"

#include <QString>
#include <lua.hpp>

// The functions a script calls, working on the engine that runs it.
//
// Lua raises its errors and yields with longjmp, which skips C++
// destructors: each function checks its arguments before it makes any C++
// object, does its work in a helper whose objects are gone when it returns,
// and raises or yields only after that.
struct ScriptApi
{
    // Sets up a new state: the libraries, the script's globals and the
    // thread the script runs in. A lua_CFunction, called protected.
    static int install(lua_State *L);

    // Ends the script where it stands: the stop, memory cap, pass() or
    // fail() the engine has taken note of. Never returns.
    static int raiseHalt(lua_State *L);

    // The text of the error object at index.
    static QString errorText(lua_State *L, int index);

    // The fixed globals.
    static int send(lua_State *L);
    static int expect(lua_State *L);
    static int sleep(lua_State *L);
    static int pass(lua_State *L);
    static int fail(lua_State *L);

    // The rest of the script's globals.
    static int command(lua_State *L);
    static int press(lua_State *L);
    static int release(lua_State *L);
    static int re(lua_State *L);
    static int before(lua_State *L);
    static int discard(lua_State *L);
    static int now(lua_State *L);
    static int note(lua_State *L);
    static int print(lua_State *L);
    static int test(lua_State *L);

    // The port table.
    static int portOpen(lua_State *L);
    static int portClose(lua_State *L);
    static int portIsOpen(lua_State *L);
    static int portSettings(lua_State *L);
    static int portDtr(lua_State *L);
    static int portRts(lua_State *L);
    static int portBreak(lua_State *L);
    static int portCts(lua_State *L);
    static int portDsr(lua_State *L);
    static int portCd(lua_State *L);
    static int portRi(lua_State *L);
    static int portWaitEvent(lua_State *L);

private:
    static void checkHalt(lua_State *L);
    static ScriptPlace callerPlace(lua_State *L);
    static int pushFound(lua_State *L);
    static int expectSetup(lua_State *L);
    static int expectContinue(lua_State *L, int status, lua_KContext ctx);
    static int afterWait(lua_State *L, int status, lua_KContext ctx);
    static int breakContinue(lua_State *L, int status, lua_KContext ctx);
    static int eventContinue(lua_State *L, int status, lua_KContext ctx);
    static int testContinue(lua_State *L, int status, lua_KContext ctx);
    static int endBlockOrScript(lua_State *L, bool passed);
    static int sendWork(lua_State *L, const char *bytes, size_t size);
    static int slotCommand(lua_State *L, int kind);
    static int raiseOrYield(lua_State *L, int setupResult, lua_KFunction k);
    static int commandWork(lua_State *L, int kind);
    static int setPortOpen(lua_State *L, bool open);
    static int setLine(lua_State *L, int which);
    static int holding(lua_State *L, int line);
    static int waitEventSetup(lua_State *L);
    static int joinedText(lua_State *L, const char *separator);
    static int requireYieldable(lua_State *L, const char *what);
};
