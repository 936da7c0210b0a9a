// Send File on a paced line and on a pty: elapsed time against the line's own
// time for the bytes (10 bits a byte at 8N1), and the processor time the
// program spends meanwhile.
//
//   bench_filesend [kilobytes]      (default 200)
#include "base/prompts.h"
#include "countingclock.h"
#include "ptypair.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "temporarystore.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Picks the bench's file, and reports anything else on stderr.
class BenchPrompts : public Prompts
{
public:
    QString path;
    Answer message(const QString &text, Icon, Buttons, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++messages;
        return Answer::Ok;
    }
    QString input(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> openFile(const QString &, const QString &) override { return path; }
    void beep() override {}
    int messages = 0;
};

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run(const char *name, const QString &device, const QString &path, qint64 bytes, int baud, bool paced)
{
    TemporaryStore settings;
    settings.store().setText(QStringLiteral("Ports/Com3"), device);
    SystemClock portClock;
    ScriptedWaitBox waitBox;
    auto port = createSerialComm(portClock, waitBox, settings);
    Result r = settings.store().write() ? port->setCommPort(3) : Result::failure(QStringLiteral("store not written"));
    if (r)
        r = port->setSettings(QStringLiteral("%1,n,8,1").arg(baud));
    if (r)
        r = port->setPortOpen(true);
    if (!r) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(r.error()));
        return;
    }
    // The loop device sends everything back: take it as the window would.
    QObject::connect(port.get(), &SerialPort::commNotification, [&port] { port->input(); });

    CountingClock clock;
    BenchPrompts prompts;
    prompts.path = path;
    LineTraffic traffic(*port);
    FileSender sender(traffic, clock, prompts);

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    sender.sendFile();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const double lineTime = double(bytes) * 10.0 / baud;

    char lineUse[64] = "not paced";
    if (paced)
        std::snprintf(lineUse, sizeof lineUse, "%.1f %%", 100.0 * lineTime / elapsed);
    std::printf("%-8s %lld bytes: elapsed %.3f s, line time at %d baud %.3f s, line use %s, "
                "CPU %.3f s (%.1f %% of one core), %lld waits (%.0f/s)%s\n",
                name, static_cast<long long>(bytes), elapsed, baud, lineTime, lineUse, cpu, 100.0 * cpu / elapsed,
                static_cast<long long>(clock.waits), double(clock.waits) / elapsed,
                prompts.messages ? " (with messages)" : "");
    std::fflush(stdout);
    (void)port->setPortOpen(false);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const qint64 bytes = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 200) * 1024;
    const int baud = 115200;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("send.bin"));
    QByteArray content(bytes, '\0');
    for (qint64 i = 0; i < bytes; ++i)
        content[i] = char(i * 131 % 251);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != bytes)
        return 1;
    file.close();

    run("loop://", QStringLiteral("loop://"), path, bytes, baud, true);

    // A pty has no line speed: it moves bytes as fast as the far end takes
    // them. The far end is a separate process, so its reading is not counted.
    PtyPair pty;
    if (!pty.isValid())
        return 1;
    const pid_t reader = ::fork();
    if (reader == 0) {
        char buf[65536];
        qint64 got = 0;
        while (got < bytes) {
            const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
            if (n > 0)
                got += n;
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;
            else
                ::usleep(200);
        }
        ::_exit(got == bytes ? 0 : 1);
    }
    run("pty", pty.slavePath(), path, bytes, baud, false);
    int status = 0;
    ::waitpid(reader, &status, 0);
    std::printf("pty far end received the whole file: %s\n", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "yes" : "no");
    return 0;
}
