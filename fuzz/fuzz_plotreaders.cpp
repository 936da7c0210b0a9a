// The plot's number readers behind the line splitter: what a stream gives
// does not depend on how it is cut into reads; every value kept is a finite
// number; no more series than the plot holds; a number field read alone is
// finite when it has a value.

#include "base/terminaloptions.h"
#include "fakeclock.h"
#include "fuzzcheck.h"
#include "plot/labelreader.h"
#include "plot/plotfeed.h"
#include "plot/plotnumber.h"
#include "plot/regexreader.h"
#include "plot/separatedreader.h"

#include <cmath>

namespace {

std::unique_ptr<PlotReader> reader(uint8_t flags)
{
    const bool comma = flags & 1;
    switch ((flags >> 1) % 3) {
    case 0: return std::make_unique<SeparatedReader>(comma);
    case 1: return std::make_unique<LabelReader>(comma);
    default: return std::make_unique<RegexReader>(QStringLiteral("(?<a>\\S+)\\s*[:=]\\s*(\\S+)?"), comma);
    }
}

struct Read
{
    QStringList names;
    QList<double> values;   // row after row, maxSeries each
    qint64 skipped = 0;
    bool operator==(const Read &o) const
    {
        if (names != o.names || skipped != o.skipped || values.size() != o.values.size())
            return false;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (!(values[i] == o.values[i] || (std::isnan(values[i]) && std::isnan(o.values[i]))))
                return false;
        }
        return true;
    }
};

Read readAll(uint8_t flags, const QByteArray &bytes, qsizetype cut)
{
    FakeClock clock;
    TerminalOptions options;
    options.deleteLineFeeds = flags & 8;
    options.appendLineFeeds = flags & 16;
    PlotFeed feed(clock, options, 8192);
    feed.setReader(reader(flags));
    (void)feed.take(bytes.first(cut));
    (void)feed.take(bytes.sliced(cut));
    Read r;
    r.names = feed.seriesNames();
    r.skipped = feed.linesSkipped();
    const PlotHistory &h = feed.history();
    FUZZ_CHECK(r.names.size() <= PlotHistory::maxSeries);
    for (qint64 row = h.firstRow(); row < h.endRow(); ++row) {
        bool any = false;
        for (int s = 0; s < PlotHistory::maxSeries; ++s) {
            const double v = h.valueAt(s, row);
            FUZZ_CHECK(std::isnan(v) || std::isfinite(v));
            FUZZ_CHECK(s < r.names.size() || std::isnan(v));
            any = any || !std::isnan(v);
            r.values << v;
        }
        FUZZ_CHECK(any);
    }
    FUZZ_CHECK(feed.linesRead() == h.rows() + h.dropped());
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput in(data, size);
    const uint8_t flags = in.take();
    const uint8_t cutAt = in.take();
    const QByteArray bytes = in.rest();
    const qsizetype cut = bytes.isEmpty() ? 0 : cutAt % (bytes.size() + 1);

    for (const QByteArray &field : bytes.split(' ')) {
        const PlotNumber n = parsePlotNumber(field, flags & 1);
        if (n.kind == PlotNumber::Kind::Value)
            FUZZ_CHECK(std::isfinite(n.value));
    }
    FUZZ_CHECK(readAll(flags, bytes, 0) == readAll(flags, bytes, cut));
    return 0;
}
