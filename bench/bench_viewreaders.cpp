// The view options' share of the receive path, and the find engine on a long
// pane. Reads 20 MB (or the megabytes given) of coloured ls output and of
// mixed bytes in reads of 4096 and of 64 bytes through each reader, and
// prints MB per second of the thread's processor time (so other work on a
// shared machine does not count), the median of three runs; then the time a
// search takes on an 8 MB pane, in milliseconds of processor time per MB.
//
//   build/bench/bench_viewreaders [megabytes]

#include "display/ansireader.h"
#include "display/hextokens.h"
#include "display/panesearch.h"
#include "display/receivedtextreader.h"
#include "display/utf8decoder.h"
#include "display/utf8text.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Nanoseconds of processor time this thread has used.
qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray colouredLs(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 512);
    for (int i = 0; out.size() < size; ++i) {
        out += "\x1b[0m\x1b[01;34mdirectory_" + QByteArray::number(i) + "\x1b[0m  \x1b[01;32mscript"
               + QByteArray::number(i % 97) + ".sh\x1b[0m  file_" + QByteArray::number(i * 7)
               + ".txt  \x1b[01;36mlink\x1b[0m  caf\xc3\xa9_\xe2\x82\xac.txt  \x1b[38;5;208mnotes\x1b[0m\r\n";
    }
    out.truncate(size);
    return out;
}

QByteArray mixedBytes(qsizetype size)
{
    QRandomGenerator random(2024);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(random.bounded(256));
    return out;
}

// MB/s of feeding data in reads of readSize bytes to fn; the median of three.
double rate(const QByteArray &data, qsizetype readSize, const std::function<void(QByteArrayView)> &fn)
{
    std::vector<double> rates;
    for (int run = 0; run < 3; ++run) {
        const qint64 start = cpuNs();
        for (qsizetype at = 0; at < data.size(); at += readSize)
            fn(QByteArrayView(data).sliced(at, std::min(readSize, data.size() - at)));
        rates.push_back(data.size() / 1e6 / ((cpuNs() - start) / 1e9));
    }
    std::sort(rates.begin(), rates.end());
    return rates[1];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20;
    const qsizetype size = megabytes * 1000 * 1000;
    const QList<QPair<const char *, QByteArray>> patterns = {
        {"coloured ls", colouredLs(size)},
        {"mixed bytes", mixedBytes(size)},
    };

    // What the pane does with a read when no option is on: one append.
    // (The buffer keeps its room, as a pane that is cut does.)
    QByteArray pane;
    pane.reserve(2 << 20);
    const auto append = [&pane](QByteArrayView shown) {
        if (pane.size() > (1 << 20))
            pane.truncate(0);
        pane.append(shown);
    };

    qsizetype columns = 0;
    std::printf("%-12s %5s  %10s %10s %10s %10s %10s %10s\n", "Pattern", "Read", "append", "AnsiReader",
                "Utf8Decoder", "columns", "all three", "HEX form");
    for (const auto &[name, data] : patterns) {
        for (const qsizetype readSize : {qsizetype(4096), qsizetype(64)}) {
            const double plain = rate(data, readSize, append);
            AnsiReader ansi;
            const double ansiRate = rate(data, readSize, [&](QByteArrayView b) { append(ansi.read(b).text); });
            Utf8Decoder utf8;
            const double utf8Rate = rate(data, readSize, [&](QByteArrayView b) { append(utf8.feed(b)); });
            const double columnsRate = rate(data, readSize, [&](QByteArrayView b) {
                columns += Utf8::columns(b);
                append(b);
            });
            ReceivedTextReader reader;
            reader.setOptions({false, true, true});
            const double allRate = rate(data, readSize, [&](QByteArrayView b) {
                const StyledText shown = reader.read(b);
                columns += Utf8::columns(shown.text);
                append(shown.text);
            });
            const double hexRate = rate(data, readSize, [&](QByteArrayView b) { append(toHex(b)); });
            std::printf("%-12s %5lld  %10.0f %10.0f %10.0f %10.0f %10.0f %10.0f\n", name, static_cast<long long>(readSize),
                        plain, ansiRate, utf8Rate, columnsRate, allRate, hexRate);
        }
    }

    // Find on a pane of 8 MB: ms per MB for the whole search (find, then
    // the count of every hit), in steps of one chunk.
    const QByteArray text = colouredLs(8 * 1000 * 1000);
    const QByteArray hexText = toHex(text.left(2 * 1000 * 1000));
    struct Case
    {
        const char *name;
        PaneSearch::Query query;
        PaneSearch::TextForm form;
        const QByteArray *text;
    };
    const QList<Case> cases = {
        {"text, case-sensitive", {QStringLiteral("script42.sh"), PaneSearch::Kind::Text, true}, {}, &text},
        {"text, any case", {QStringLiteral("SCRIPT42.SH"), PaneSearch::Kind::Text, false}, {}, &text},
        {"text, UTF-8, any case", {QStringLiteral("CAFÉ"), PaneSearch::Kind::Text, false}, {false, true}, &text},
        {"regular expression", {QStringLiteral("file_[0-9]+7\\.txt"), PaneSearch::Kind::RegularExpression, true}, {}, &text},
        {"bytes in HEX", {QStringLiteral("0D 0A 1B"), PaneSearch::Kind::Bytes, false}, {true, false}, &hexText},
    };
    std::printf("\n%-24s %8s %10s %8s %10s\n", "Find", "MB", "ms", "ms/MB", "hits");
    for (const Case &c : cases) {
        PaneSearch search;
        if (!search.setQuery(c.query, c.form)) {
            std::printf("%-24s cannot be searched\n", c.name);
            continue;
        }
        const qint64 start = cpuNs();
        search.start(0, PaneSearch::Direction::Forward);
        PaneSearch::Status status;
        do {
            status = search.run(*c.text, 0, PaneSearch::chunk);
        } while (status.running);
        const double ms = (cpuNs() - start) / 1e6;
        const double mb = c.text->size() / 1e6;
        std::printf("%-24s %8.1f %10.1f %8.1f %10lld\n", c.name, mb, ms, ms / mb, static_cast<long long>(status.total));
    }
    return columns < 0 ? 1 : 0;
}
