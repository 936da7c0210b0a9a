// Pause accuracy and Tx latency on the wire.
//
// Drives the main window's Tx button through the command controller and the
// program's serial port, mapped to one end of a pseudo-terminal, and stamps
// every byte as it arrives at the other end on a thread of its own (monotonic
// clock, independent of the program's event loop). Reports, over N runs:
//   - "A~5B": the gap between A and B against 500 ms, and where it comes
//     from: the pause's own end against its deadline, the write of B, the
//     moment B was handed to the port and its way to the far end;
//   - "~9X~0Y": X against 900 ms after the mouse-down, and the gap between X
//     and Y against 0;
//   - "L": the time from the mouse-down to L's arrival (latency);
//   - "K": the time from a key typed in the left pane to K's arrival.
// Usage: bench_commandpauses [--runs N] [--remote rfc2217|socket]
//   --runs N     runs of each measurement (default 200)
//   --remote     the port is a remote one: ser2net, started here on
//                127.0.0.1, serves the pty (through socat) with remote port
//                control or raw, and the program opens it by its address

#include "transfer/linetraffic.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmterminal.h"
#include "base/terminaloptions.h"
#include "app/systemclock.h"
#include "commands/ui/commandcontroller.h"
#include "display/ui/displaycontroller.h"
#include "display/ui/paneedit.h"
#include "display/paneinterfaces.h"
#include "transfer/commlog.h"
#include "ptypair.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "serialserver.h"
#include "settings/optionsstore.h"
#include "temporarystore.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Reads the far end on its own thread and stamps each byte.
class FarEnd
{
public:
    explicit FarEnd(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    ~FarEnd()
    {
        m_stop = true;
        m_thread.join();
    }
    // Forgets what has arrived; onCount runs once count bytes are in.
    void expect(size_t count, std::function<void()> onCount)
    {
        std::lock_guard lock(m_mutex);
        m_arrivals.clear();
        m_count = count;
        m_onCount = std::move(onCount);
    }
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_onCount = nullptr;
    }
    std::vector<std::pair<char, double>> arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    void run()
    {
        char buf[256];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            const double at = nowMs();
            std::lock_guard lock(m_mutex);
            for (ssize_t i = 0; i < n; ++i)
                m_arrivals.emplace_back(buf[i], at);
            if (m_onCount && m_arrivals.size() >= m_count)
                std::exchange(m_onCount, nullptr)();
        }
    }
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::pair<char, double>> m_arrivals;
    size_t m_count = 0;
    std::function<void()> m_onCount;
    std::thread m_thread;
};

// Stamps the moment each write has been handed to the port.
class WriteStamps : public SentRenderer
{
public:
    void renderSent(const QByteArray &text) override
    {
        if (!text.isEmpty())
            stamps.push_back(nowMs());
    }
    std::vector<double> stamps;
};

// The real clock, noting how late each long wait (a pause) ends against its
// deadline.
class StampingClock : public SystemClock
{
public:
    void waitUntilNs(qint64 deadlineNs) override
    {
        const qint64 start = nowNs();
        SystemClock::waitUntilNs(deadlineNs);
        if (deadlineNs - start >= 100000000) {
            const qint64 end = nowNs();   // the bench's clock, in nanoseconds
            endedAt = double(end) / 1e6;
            lateness.push_back(double(end - deadlineNs) / 1e6);
        }
    }
    std::vector<double> lateness;
    double endedAt = 0;   // on the bench's clock, when the last pause ended
};

struct Stats
{
    double median = 0, p99 = 0, worst = 0;
};

// Median of the signed errors; p99 and worst of their sizes.
Stats stats(std::vector<double> errors)
{
    Stats s;
    if (errors.empty())
        return s;
    std::sort(errors.begin(), errors.end());
    s.median = errors[errors.size() / 2];
    std::vector<double> sizes;
    for (double e : errors)
        sizes.push_back(std::fabs(e));
    std::sort(sizes.begin(), sizes.end());
    s.p99 = sizes[size_t(std::ceil(0.99 * double(sizes.size()))) - 1];
    s.worst = sizes.back();
    return s;
}

void report(const char *what, const std::vector<double> &errors)
{
    const Stats s = stats(errors);
    std::printf("%-34s n=%-4zu median %+8.3f ms   p99 |%7.3f| ms   worst |%7.3f| ms\n", what, errors.size(), s.median,
                s.p99, s.worst);
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);

    int runs = 200;
    QByteArray remote;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--remote")
            remote = argv[i + 1];
    }

    PtyPair pty;
    std::unique_ptr<SerialServer> server;
    int farFd = pty.masterFd();
    QString line = pty.slavePath();
    if (!remote.isEmpty()) {
        server = std::make_unique<SerialServer>(remote == "socket" ? SerialServer::Mode::Raw : SerialServer::Mode::Rfc2217);
        if (!server->isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(server->error()));
            return 1;
        }
        farFd = server->farFd();
        line = server->url() + QStringLiteral(" (ser2net on a pty)");
    } else if (!pty.isValid()) {
        std::fprintf(stderr, "No pseudo-terminal available\n");
        return 1;
    }
    TemporaryStore settings;
    settings.store().setText(QStringLiteral("Ports/Com1"), server ? server->url() : pty.slavePath());
    if (!settings.store().write()) {
        std::fprintf(stderr, "The settings could not be written to %s\n", qPrintable(settings.path()));
        return 1;
    }
    OptionsStore optionsStore(settings);

    StampingClock clock;
    ScriptedPrompts prompts;
    ScriptedWaitBox waitBox;
    const auto port = createSerialComm(clock, waitBox, settings);
    TerminalOptions options;
    CommLog log(prompts);
    LineTraffic traffic(*port);
    frmTerminal window;
    auto *connection = new ConnectionController(window.connectionControls(), *port, clock, prompts, options,
                                                optionsStore, &window);
    // The display handles typed keys; the write stamps take the place of its
    // renderer for the command sender.
    new DisplayController(window.displayControls(), traffic, prompts, options, log, &window);
    WriteStamps writes;
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    auto *commands = new CommandController(window.commandControls(), traffic, clock, prompts, writes, *connection,
                                           SessionTapPoint::none(), folder.path(), &window);
    commands->startUp();
    if (const Result r = port->setCommPort(1); !r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error()));
        return 1;
    }
    if (const Result r = port->setPortOpen(true); !r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error()));
        return 1;
    }

    auto *tx = window.findChild<QPushButton *>(QStringLiteral("CommandTX"));
    const auto mouse = [tx](QEvent::Type type) {
        const QPointF at(10, 10);
        QMouseEvent e(type, at, tx->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tx, &e);
    };
    FarEnd far(farFd);
    // One click with the PRESS command text, then the program's event loop
    // runs, idle as it would be, until the bytes are in (or 5 s have
    // passed). Gives the arrivals and the moment of the mouse-down.
    const auto click = [&](const QByteArray &text, size_t bytes, double *downAt) {
        commands->table().working(1).pressText = text;
        writes.stamps.clear();
        QEventLoop loop;
        far.expect(bytes, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        *downAt = nowMs();
        mouse(QEvent::MouseButtonPress);
        mouse(QEvent::MouseButtonRelease);
        loop.exec();
        far.cancel();
        return far.arrivals();
    };

    auto *pane = window.findChild<PaneEdit *>(QStringLiteral("txtTxData"));
    const auto typeKey = [&](double *downAt) {
        QEventLoop loop;
        far.expect(1, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ShiftModifier, QStringLiteral("K"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ShiftModifier, QStringLiteral("K"));
        *downAt = nowMs();
        QApplication::sendEvent(pane, &press);
        QApplication::sendEvent(pane, &release);
        loop.exec();
        far.cancel();
        return far.arrivals();
    };

    std::printf("Pause accuracy and Tx latency through %s, %d runs each\n", qPrintable(line), runs);
    std::vector<double> pause5, pause9, pause0, latency, keyLatency, handed5, wire, waitEnd5, write5;
    double down = 0;
    for (int i = 0; i < runs; ++i) {
        clock.lateness.clear();
        const auto a = click("A~5B", 2, &down);
        if (clock.lateness.size() == 1)
            waitEnd5.push_back(clock.lateness.front());
        if (clock.lateness.size() == 1 && writes.stamps.size() >= 2)
            write5.push_back(writes.stamps[1] - clock.endedAt);
        if (a.size() >= 2 && writes.stamps.size() >= 2) {
            pause5.push_back(a[1].second - a[0].second - 500.0);
            handed5.push_back(writes.stamps[1] - writes.stamps[0] - 500.0);
            wire.push_back(a[1].second - writes.stamps[1]);
        }
        const auto x = click("~9X~0Y", 2, &down);
        if (x.size() >= 2) {
            pause9.push_back(x[0].second - down - 900.0);
            pause0.push_back(x[1].second - x[0].second);
        }
        const auto l = click("L", 1, &down);
        if (!l.empty())
            latency.push_back(l[0].second - down);
    }
    // Typed keys last: the left pane's repaints would otherwise run inside
    // the pauses measured above.
    for (int i = 0; i < runs; ++i) {
        const auto k = typeKey(&down);
        if (!k.empty())
            keyLatency.push_back(k[0].second - down);
    }
    std::printf("Pause error (arrival against nominal):\n");
    report("  A~5B: A to B, 500 ms", pause5);
    report("  ~9X~0Y: mouse-down to X, 900 ms", pause9);
    report("  ~9X~0Y: X to Y, 0 ms", pause0);
    std::printf("Where it comes from:\n");
    report("  A~5B: the pause's end against its deadline", waitEnd5);
    report("  A~5B: the pause's end to B written", write5);
    report("  A~5B: B handed to the port", handed5);
    report("  B handed to the port to its arrival", wire);
    std::printf("Latency, Tx mouse-down to first byte at the far end:\n");
    report("  L", latency);
    std::printf("Latency, key typed in the left pane to its byte at the far end:\n");
    report("  K", keyLatency);
    (void)port->setPortOpen(false);
    return 0;
}
