#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A peer program (lrzsz, a Python script) run by a test with a terminal
// device as its standard input and output, in a folder of the test's, its
// standard error kept in a file. It is stopped by its process id when the
// object goes.
class PeerProcess
{
public:
    PeerProcess(const QStringList &command, int terminal, const QString &folder);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Whether it has ended (looked at without waiting).
    bool finished();
    // Waits for the end, serving events, for at most timeoutMs.
    bool waitFinished(int timeoutMs);
    // Its exit code, or 128 + the signal that ended it; -1 while it runs.
    int status() const { return m_status; }
    void signal(int number);
    // What it wrote to its standard error.
    QString errors() const;
    // CPU time it used, children included, once it has ended.
    double cpuSeconds() const { return m_cpu; }

private:
    pid_t m_pid = -1;
    int m_status = -1;
    double m_cpu = 0;
    QString m_errorFile;
};
