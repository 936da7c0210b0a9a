#pragma once

#include <QString>

// The outcome of a call that can fail: success, or a failure with its message
// text. The caller decides how to show it; it may not ignore it.
class [[nodiscard]] Result
{
public:
    Result() = default;
    static Result success() { return Result(); }
    static Result failure(const QString &message) { return Result(message.isEmpty() ? QStringLiteral("Unknown error") : message); }

    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }

private:
    explicit Result(const QString &error) : m_error(error) {}
    QString m_error;
};

// Handlers carry on past failing steps and test at fixed points whether any
// step so far has failed; the most recent failure is the one reported.
class FailureRecord
{
public:
    // Records r when it failed; returns r's success.
    bool note(const Result &r)
    {
        if (!r.ok())
            m_last = r.error();
        return r.ok();
    }
    void fail(const QString &message) { m_last = message; }
    bool failed() const { return !m_last.isEmpty(); }
    const QString &lastError() const { return m_last; }
    void clear() { m_last.clear(); }

private:
    QString m_last;
};
