// The plot's own costs, in one process on the offscreen platform:
//   build/bench/bench_plot [--lines N] [--hour N] [--seconds S] [--parts 123]
// 1. Memory and reading speed: N lines (2,000,000 by default) of 16
//    comma-separated values read through the feed into the history.
// 2. Redraw time over an hour of data (--hour lines, 3,600,000 by default, at 1,000 a second,
//    of which the history keeps its capacity): the whole history, zoomed in
//    step by step to the newest second, and panned back across it.
// 3. A far end of 1,000 lines a second for S seconds (20 by default) on the
//    real clock: frames drawn per second, and the time from each line's
//    arrival to the start of the paint that first shows it (median, p99).
#include "app/systemclock.h"
#include "base/settingsstore.h"
#include "base/terminaloptions.h"
#include "plot/plotfeed.h"
#include "plot/separatedreader.h"
#include "plot/ui/frmplot.h"
#include "plot/ui/plotview.h"
#include "scriptedprompts.h"
#include "temporarystore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 rssKb(const char *field = "VmRSS:")
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Line n of the far end: 16 values, a slow wave, a ramp and noise.
QByteArray lineOf(qint64 n)
{
    QByteArray line;
    for (int c = 0; c < 16; ++c) {
        if (c)
            line += ',';
        const double v = c == 0 ? double(n % 1000) : std::sin(double(n) / (200.0 + c * 37)) * (c + 1) + (n * 7919 + c * 104729) % 100 / 1000.0;
        line += QByteArray::number(v, 'f', 3);
    }
    return line + "\r\n";
}

// Processor time of this process, in milliseconds: the machine is shared,
// so the redraw and reading figures count the time spent, not the time passed.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// 16 values per line without reading text: the history and the drawing
// alone, for an hour of lines in little time.
class SyntheticReader : public PlotReader
{
public:
    Outcome read(QByteArrayView line, PlotValues &out) override
    {
        out.clear();
        const qint64 n = line.toByteArray().toLongLong();
        for (int c = 0; c < 16; ++c)
            out.push_back({SeparatedReader::columnName(c + 1),
                           c == 0 ? double(n % 1000) : std::sin(double(n) / (200.0 + c * 37)) * (c + 1)});
        return Outcome::Values;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::min<double>(double(v.size() - 1), p * double(v.size() - 1) + 0.5))];
}

// A clock the bench sets itself: rows stand at the times it gives.
class SetClock : public Clock
{
public:
    qint64 ns = 0;
    qint64 nowNs() const override { return ns; }
    void waitUntilNs(qint64 deadlineNs) override { ns = std::max(ns, deadlineNs); }
};

double redrawMs(frmPlot &plot)
{
    const double start = cpuMs();
    plot.showFrame();
    plot.view()->repaint();
    return cpuMs() - start;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    qint64 lines = 2'000'000;
    int seconds = 20;
    qint64 hour = 3'600'000;
    QString parts = QStringLiteral("123");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--lines"))
            lines = args[i + 1].toLongLong();
        if (args[i] == QLatin1String("--parts"))
            parts = args[i + 1];
        if (args[i] == QLatin1String("--hour"))
            hour = args[i + 1].toLongLong();
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
    }
    TerminalOptions options;
    ScriptedPrompts prompts;
    TemporaryStore store;

    // 1. Memory for the lines, and the number reader's speed.
    if (parts.contains(QLatin1Char('1'))) {
        SetClock clock;
        const qint64 before = rssKb();
        PlotFeed feed(clock, options, lines);
        feed.setReader(std::make_unique<SyntheticReader>());
        QByteArray block;
        for (qint64 n = 0; n < lines; ++n) {
            block += QByteArray::number(n) + '\n';
            if (n % 100 == 99) {
                clock.ns += 100'000'000;
                (void)feed.take(block);
                block.clear();
            }
        }
        std::printf("memory: %lld lines of 16 values: history %.1f MB, resident growth %.1f MB\n",
                    static_cast<long long>(feed.history().rows()), double(feed.history().memoryBytes()) / 1048576,
                    double(rssKb() - before) / 1024);
        PlotFeed numbers(clock, options);
        numbers.setReader(makePlotReader(PlotSettings(), nullptr));
        const qint64 count = 200'000;
        const double start = cpuMs();
        for (qint64 n = 0; n < count; n += 10) {
            block.clear();
            for (qint64 i = n; i < n + 10; ++i)
                block += lineOf(i);
            clock.ns += 10'000'000;
            (void)numbers.take(block);
        }
        const double ms = cpuMs() - start;
        std::printf("reading: %lld lines of 16 comma-separated values at %.0f lines per processor second\n",
                    static_cast<long long>(count), double(count) / ms * 1000);
    }

    // 2. Redraw over an hour.
    if (parts.contains(QLatin1Char('2'))) {
        SetClock clock;
        PlotFeed feed(clock, options);
        feed.setReader(std::make_unique<SyntheticReader>());
        QByteArray block;
        for (qint64 n = 0; n < hour; ++n) {
            block += QByteArray::number(n) + '\n';
            if (n % 10 == 9) {
                clock.ns += 10'000'000;
                (void)feed.take(block);
                block.clear();
            }
        }
        frmPlot plot(feed, clock, prompts, store, QStringLiteral("Plot"));
        plot.setAttribute(Qt::WA_DeleteOnClose, false);
        plot.resize(1200, 700);
        plot.show();
        QCoreApplication::processEvents();
        std::vector<double> whole, zoom, pan;
        for (int i = 0; i < 5; ++i)
            whole.push_back(redrawMs(plot));
        PlotView *view = plot.view();
        for (int i = 0; i < 40; ++i) {
            emit view->zoomed(0.8, 1.0);
            zoom.push_back(redrawMs(plot));
        }
        for (int i = 0; i < 40; ++i) {
            emit view->panned(0.5, 0);
            pan.push_back(redrawMs(plot));
        }
        for (int i = 0; i < 40; ++i) {
            emit view->zoomed(1.25, 0.5);
            zoom.push_back(redrawMs(plot));
        }
        std::printf("redraw over an hour (%lld rows kept, %lld dropped, %d columns), processor ms: whole %.1f, zoom "
                    "median %.1f max %.1f, pan median %.1f max %.1f\n",
                    static_cast<long long>(feed.history().rows()), static_cast<long long>(feed.history().dropped()),
                    view->plotArea().width(), percentile(whole, 0.5), percentile(zoom, 0.5),
                    *std::max_element(zoom.begin(), zoom.end()), percentile(pan, 0.5),
                    *std::max_element(pan.begin(), pan.end()));
    }

    // 3. Frames and the newest point on the real clock.
    if (parts.contains(QLatin1Char('3'))) {
        SystemClock clock;
        PlotFeed feed(clock, options);
        feed.setReader(makePlotReader(PlotSettings(), nullptr));
        frmPlot plot(feed, clock, prompts, store, QStringLiteral("Plot"));
        plot.setAttribute(Qt::WA_DeleteOnClose, false);
        plot.resize(1200, 700);
        plot.show();
        std::vector<qint64> arrival;
        std::vector<double> latencyMs;
        qint64 firstUnshown = 0;
        qint64 paints = 0;
        struct Filter : QObject
        {
            std::function<void()> paint;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    paint();
                return false;
            }
        } filter;
        filter.paint = [&] {
            ++paints;
            const qint64 now = clock.nowNs();
            const qint64 shown = plot.shownRows();
            for (; firstUnshown < shown && firstUnshown < qint64(arrival.size()); ++firstUnshown)
                latencyMs.push_back(double(now - arrival[size_t(firstUnshown)]) / 1e6);
        };
        plot.view()->installEventFilter(&filter);
        const qint64 start = clock.nowNs();
        qint64 sent = 0;
        QTimer farEnd;
        farEnd.setTimerType(Qt::PreciseTimer);
        farEnd.setInterval(1);
        QObject::connect(&farEnd, &QTimer::timeout, [&] {
            const qint64 due = (clock.nowNs() - start) / 1'000'000;
            QByteArray block;
            qint64 count = 0;
            for (; sent < due; ++sent, ++count)
                block += lineOf(sent);
            if (block.isEmpty())
                return;
            (void)feed.take(block);
            for (qint64 i = 0; i < count; ++i)
                arrival.push_back(clock.nowNs());
            if (sent >= qint64(seconds) * 1000)
                QCoreApplication::quit();
        });
        farEnd.start();
        const qint64 framesBefore = plot.view()->frames();
        QCoreApplication::exec();
        const double elapsed = double(clock.nowNs() - start) / 1e9;
        std::printf("paced %d s at 1000 lines/s: %.1f frames/s, newest point at paint start: median %.1f ms, p99 "
                    "%.1f ms, max %.1f ms (%zu lines)\n",
                    seconds, double(plot.view()->frames() - framesBefore) / elapsed, percentile(latencyMs, 0.5),
                    percentile(latencyMs, 0.99), latencyMs.empty() ? 0 : *std::max_element(latencyMs.begin(), latencyMs.end()),
                    latencyMs.size());
        (void)paints;
    }
    return 0;
}
