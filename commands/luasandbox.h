#pragma once

struct lua_State;

// The libraries every Lua state of the program opens, and nothing more:
// base, table, string, math and utf8; of os only the clock, dates and the
// environment (nothing that ends the program, runs commands or touches
// files); no io, package, coroutine or debug; no dofile or loadfile; and a
// load() that reads text only, since a precompiled chunk can break the
// state. Scripts and the plot's Lua reader run in it. Call it protected
// (it may raise a memory error).
void openLuaSandbox(lua_State *L);
