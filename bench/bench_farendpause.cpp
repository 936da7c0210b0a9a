// A far end that stops reading for a while (5 s by default) and goes on, on
// a pty, while the program sends: a 1 MB file, a 70 KB command with keys
// typed meanwhile, and an 80 KB command of 2 KB parts with ~1 pauses. Each
// must arrive byte for byte with no message; the figures are the elapsed
// time and the processor time of the program's thread while it waited.
//
//   bench_farendpause [pause seconds]      (default 5)
#include "countingclock.h"
#include "temporarystore.h"
#include "base/terminaloptions.h"
#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/keyboardinput.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "ptypair.h"
#include "ptyreader.h"
#include "scriptedwaitbox.h"
#include "scriptedprompts.h"
#include "serial/mappedserialport.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Takes the echo of sent bytes and drops it, so the command sender can run without a visible pane.
struct NoPane : SentRenderer {
    void renderSent(const QByteArray &) override {}
};

// Processor time of the calling thread: the program's, not the far end's.
double threadCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    // Seconds and microseconds are summed separately over user and system time: 1 s 600000 µs plus
    // 0 s 500000 µs gives 1 + 1.1 = 2.1 s.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QByteArray pattern(qsizetype size, int seed)
{
    // Letters and digits only, so no '~' ever appears, and in the third send only the inserted
    // "~1" markers can be taken as pauses.
    static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QByteArray out;
    for (qsizetype i = 0; i < size; ++i)
        out.append(alphabet.at((i * 7 + i / 97 + seed) % alphabet.size()));
    return out;
}

bool run(const char *name, int pauseMs, const std::function<QByteArray(SerialPort &, Clock &, Prompts &)> &send)
{
    PtyPair pty;
    PtyReader reader(pty.masterFd());
    TemporaryStore settings;
    // The key's number matches setCommPort(3) below, which looks the device up as Com3.
    settings.store().setText(QStringLiteral("Ports/Com3"), pty.slavePath());
    if (!settings.store().write())
        return false;
    CountingClock clock;
    ScriptedWaitBox waitBox;
    // The system device list is empty, so only the stored Com3 entry can name the device.
    MappedSerialPort port(clock, waitBox, settings, [] { return QList<PortMap::SystemDevice>(); });
    int losses = 0;
    // Any lost device during the send fails the run.
    QObject::connect(&port, &SerialPort::deviceLost, [&losses] { ++losses; });
    if (!port.setCommPort(3).ok() || !port.setPortOpen(true).ok())
        return false;
    ScriptedPrompts prompts;

    // The pause starts before the timer, so the send always begins against a far end that is not
    // reading.
    reader.pauseFor(pauseMs);
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The lambda returns exactly the bytes the far end must receive.
    const QByteArray expected = send(port, clock, prompts);
    // Only the time until send returns is measured; delivery is awaited afterwards, for up to 60
    // s.
    const double written = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = threadCpuSeconds() - cpuBefore;
    const bool arrived = reader.waitFor(expected.size(), 60000) && reader.received() == expected;
    // Success needs all four: identical bytes, no prompt message, no device loss, and the port
    // still open.
    const bool ok = arrived && prompts.messages().isEmpty() && losses == 0 && port.portOpen();
    std::printf("%-44s %8lld bytes: %s; written in %.2f s, CPU %.3f s (%.1f %% of one core), %lld waits\n", name,
                static_cast<long long>(expected.size()), ok ? "arrived byte for byte, no message" : "FAILED",
                written, cpu, 100.0 * cpu / written, static_cast<long long>(clock.waits));
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    // The argument is in seconds and may be fractional: "2.5" gives 2500 ms. A non-numeric
    // argument reads as 0, which gives no pause.
    const int pauseMs = int((argc > 1 ? QByteArray(argv[1]).toDouble() : 5.0) * 1000);
    std::printf("The far end stops reading for %.1f s at the start of each send.\n", pauseMs / 1000.0);
    bool all = true;

    QTemporaryDir dir;
    all &= run("Send File, 1 MB", pauseMs, [&dir](SerialPort &port, Clock &clock, Prompts &prompts) {
        QByteArray content;
        for (int i = 0; i < 1024 * 1024; ++i)
            content.append(char((i * 31 + i / 251) & 0xFF));
        const QString path = dir.filePath(QStringLiteral("send.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QByteArray("<file not written>");
        file.close();
        // The scripted prompts get this path before FileSender is run against them.
        static_cast<ScriptedPrompts &>(prompts).files << path;
        LineTraffic traffic(port);
        FileSender(traffic, clock, prompts).sendFile();
        return content;
    });

    all &= run("70 KB command, keys typed meanwhile", pauseMs, [](SerialPort &port, Clock &clock, Prompts &prompts) {
        CommandTable table;
        table.working(1).pressText = pattern(70 * 1024, 1);
        NoPane pane;
        LineTraffic traffic(port);
        CommandSender sender(table, traffic, clock, prompts, pane);
        PaneText left, right;
        TerminalOptions options;
        PaneRenderer renderer(left, right, options);
        KeyboardInput keys(traffic, prompts, options, renderer);
        QByteArray typed;
        QTimer typist;
        // Every 200 ms while the press command is still busy, the next letter of "typed" goes
        // through the left pane's key handling, up to five letters.
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (sender.pressBusy() && typed.size() < 5) {
                // The current length picks the letter: an empty buffer adds 't', and four letters
                // add 'd'.
                typed += "typed"[typed.size()];
                keys.leftPaneKey(typed.back());
            }
        });
        typist.start(200);
        sender.sendPressCommand();
        // The far end is expected to see the whole command first and the typed keys after it.
        return table.working(1).pressText + typed;
    });

    all &= run("80 KB command, 2 KB parts with ~1 pauses", pauseMs, [](SerialPort &port, Clock &clock, Prompts &prompts) {
        CommandTable table;
        QByteArray text, expected;
        for (int part = 0; part < 40; ++part) {
            const QByteArray bytes = pattern(2048, part);
            // "~1" goes before every part but the first, and it is left out of the expected bytes:
            // 40 parts give 81920 expected bytes from 81998 bytes of text.
            text += (part ? "~1" : "") + bytes;
            expected += bytes;
        }
        table.working(1).pressText = text;
        NoPane pane;
        LineTraffic traffic(port);
        CommandSender sender(table, traffic, clock, prompts, pane);
        sender.sendPressCommand();
        return expected;
    });
    // The exit status is 1 if any of the three sends failed.
    return all ? 0 : 1;
}
