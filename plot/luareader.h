#pragma once

#include "plot/plotreader.h"

#include <memory>

struct lua_State;
struct lua_Debug;

// A Lua function plot(line) in a file, in a state of its own with the
// scripts' libraries (commands/luasandbox.h) and nothing of the port. It
// returns numbers ("Value 1", "Value 2", ...) or a table of name = number
// (entries with number keys count as positions); nil or nothing is a line
// without numbers. Each call may run a fixed number of instructions and the
// state a fixed amount of memory; a call that fails, or runs past either,
// fails its line, and after failuresToStop failures in a row the reader
// stops with one message.
class LuaReader : public PlotReader
{
public:
    static constexpr int failuresToStop = 100;
    static constexpr qint64 defaultInstructionBudget = 1'000'000;
    static constexpr qint64 defaultMemoryCap = qint64(32) << 20;
    // Values taken from one call at most.
    static constexpr int maxValues = 1024;

    // Reads and runs the file; nothing and a message when it cannot be read,
    // does not compile, fails or defines no function plot.
    static std::unique_ptr<LuaReader> load(const QString &path, QString *error);
    // The same for a file's text, with name standing for the file.
    static std::unique_ptr<LuaReader> loadText(const QByteArray &source, const QString &name, QString *error,
                                               qint64 instructionBudget = defaultInstructionBudget,
                                               qint64 memoryCap = defaultMemoryCap);
    ~LuaReader() override;

    Outcome read(QByteArrayView line, PlotValues &out) override;
    bool stopped() const override { return m_stopped; }
    QString takeStopMessage() override;

    // The error of the last line that failed.
    QString lastError() const { return m_lastError; }
    int failuresInARow() const { return m_failuresInARow; }

private:
    LuaReader(qint64 instructionBudget, qint64 memoryCap);
    static void *allocate(void *ud, void *ptr, size_t osize, size_t nsize);
    static void hook(lua_State *L, lua_Debug *ar);
    static int loadProtected(lua_State *L);
    static int makeCall(lua_State *L);
    static int callProtected(lua_State *L);
    void collect(int results, PlotValues &out);
    void failed();

    lua_State *m_L = nullptr;
    int m_callRef = 0;   // the closure that calls plot(line)
    qint64 m_budget;
    qint64 m_memoryCap;
    qint64 m_memoryUsed = 0;
    qint64 m_ran = 0;
    QByteArray m_chunkName;
    int m_failuresInARow = 0;
    bool m_stopped = false;
    QString m_stopMessage;
    QString m_lastError;
};
