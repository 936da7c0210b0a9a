/*
 * Starts a peer program with posix_spawnp and tracks it by process id. The child's standard input
 * and output both go to the given terminal descriptor, its standard error to a file in the folder,
 * and the drain library is preloaded into it. finished() polls with wait4 without blocking and
 * keeps the exit status and CPU time from the first successful reap, so status() and cpuSeconds()
 * only mean something once finished() or waitFinished() has returned true. The destructor kills
 * and reaps a peer not yet seen to end, then removes its error file.
 */
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

PeerProcess::PeerProcess(const QStringList &command, int terminal, const QString &folder)
{
    static int serial = 0;
    // The process id plus a running count keeps error files apart when several peers share a
    // folder, e.g. ".peer-4242-1.err" and then ".peer-4242-2.err".
    m_errorFile = QDir(folder).filePath(QStringLiteral(".peer-%1-%2.err").arg(::getpid()).arg(++serial));
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(QFile::encodeName(a));
    // argv points into the QByteArrays held by args, so args must stay alive and unchanged until
    // the spawn call below.
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray err = QFile::encodeName(m_errorFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, 0);
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: no signal meant for the test reaches it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // Its terminal keeps the bytes it wrote last (see ptydrain.cpp).
    std::vector<QByteArray> env;
    // Any LD_PRELOAD the test inherited is left out, so the child gets exactly one such entry, the
    // drain library.
    for (char **e = environ; *e; ++e) {
        if (qstrncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("LD_PRELOAD=" VELMORA_PTYDRAIN);
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // On failure m_pid stays -1, so started() is false and finished() reports true at once.
    if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

PeerProcess::~PeerProcess()
{
    if (m_pid > 0 && m_status < 0) {
        ::kill(m_pid, SIGKILL);
        int st = 0;
        ::waitpid(m_pid, &st, 0);
    }
    QFile::remove(m_errorFile);
}

bool PeerProcess::finished()
{
    if (m_pid <= 0)
        return true;
    if (m_status >= 0)
        return true;
    int st = 0;
    struct rusage usage {};
    const pid_t done = ::wait4(m_pid, &st, WNOHANG, &usage);
    if (done != m_pid)
        return false;
    // A peer ended by a signal gets 128 plus its number, as a shell reports it: SIGKILL (9) gives
    // 137.
    m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    m_cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
}

bool PeerProcess::waitFinished(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!finished()) {
        if (deadline.hasExpired())
            return false;
        // Events are served while waiting, so timers and queued work of this thread keep running
        // while the peer is awaited; the short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void PeerProcess::signal(int number)
{
    if (m_pid > 0 && m_status < 0)
        ::kill(m_pid, number);
}

QString PeerProcess::errors() const
{
    QFile f(m_errorFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}
