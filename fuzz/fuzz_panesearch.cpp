// The find engine: any pattern either compiles or says why not; a search
// ends, step by step as at once, with a hit inside the text that stands
// where the count puts it; the count from the start agrees with the hits in
// the whole text, which are in order and do not overlap; a plain text found
// is the pattern's bytes.

#include "display/panesearch.h"
#include "fuzzcheck.h"

namespace {

PaneSearch::Status runToEnd(PaneSearch &search, QByteArrayView text, qint64 front, qint64 from,
                            PaneSearch::Direction direction, qint64 budget)
{
    search.start(from, direction);
    PaneSearch::Status status;
    int steps = 0;
    do {
        status = search.run(text, front, budget);
        FUZZ_CHECK(status.progress >= 0 && status.progress <= 1);
        FUZZ_CHECK(++steps < 100000);
    } while (status.running);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput in(data, size);
    const uint8_t flags = in.take();
    const uint8_t patternLength = in.take() % 17;
    const uint8_t fromByte = in.take();
    const QString pattern = QString::fromLatin1(in.take(patternLength));
    const QByteArray text = in.rest().left(8192);
    const qint64 front = 5000;

    const auto kind = PaneSearch::Kind(flags % 3);
    const PaneSearch::Query query{pattern, kind, bool(flags & 4)};
    const PaneSearch::TextForm form{bool(flags & 8), bool(flags & 16)};
    PaneSearch search;
    const Result compiled = search.setQuery(query, form);
    if (!compiled) {
        FUZZ_CHECK(!compiled.error().isEmpty() && !search.hasQuery());
        return 0;
    }

    const QList<PaneSearch::Hit> hits = search.hitsIn(text, front, front, front + text.size());
    qint64 lastEnd = front;
    for (const PaneSearch::Hit &hit : hits) {
        FUZZ_CHECK(hit.length > 0 && hit.start >= lastEnd && hit.end() <= front + text.size());
        lastEnd = hit.end();
    }

    const PaneSearch::Status fromStart = runToEnd(search, text, front, front, PaneSearch::Direction::Forward, 1 << 30);
    FUZZ_CHECK(fromStart.total == hits.size());
    FUZZ_CHECK(fromStart.hit.has_value() == !hits.isEmpty());
    if (fromStart.hit) {
        FUZZ_CHECK(*fromStart.hit == hits.first());
        FUZZ_CHECK(fromStart.index == 1 && !fromStart.wrapped);
    }
    if (kind == PaneSearch::Kind::Text && query.caseSensitive && !form.hex && !form.utf8) {
        // Every Latin-1 character stands for its own byte; a line break for CR LF.
        const QByteArray bytes = pattern.toLatin1().replace("\n", "\r\n");
        for (const PaneSearch::Hit &hit : hits)
            FUZZ_CHECK(text.mid(hit.start - front, hit.length) == bytes);
        qsizetype places = 0;
        for (qsizetype i = text.indexOf(bytes); i >= 0; i = text.indexOf(bytes, i + bytes.size()))
            ++places;
        FUZZ_CHECK(hits.size() == places);
    }

    const qint64 from = front + (text.isEmpty() ? 0 : fromByte % (text.size() + 1));
    const auto direction = flags & 32 ? PaneSearch::Direction::Backward : PaneSearch::Direction::Forward;
    const PaneSearch::Status once = runToEnd(search, text, front, from, direction, 1 << 30);
    const PaneSearch::Status steps = runToEnd(search, text, front, from, direction, 1);
    FUZZ_CHECK(once.hit == steps.hit && once.total == steps.total && once.index == steps.index);
    FUZZ_CHECK(once.searched);
    FUZZ_CHECK(once.total >= 0 && once.index >= 0 && once.index <= once.total);
    FUZZ_CHECK(once.hit.has_value() == (once.total > 0));
    if (once.hit) {
        FUZZ_CHECK(once.hit->start >= front && once.hit->end() <= front + text.size() && once.hit->length > 0);
        FUZZ_CHECK(once.index >= 1);
        if (direction == PaneSearch::Direction::Forward)
            FUZZ_CHECK(once.wrapped == (once.hit->start < from));
        else
            FUZZ_CHECK(once.wrapped == (once.hit->start >= from));
    }
    return 0;
}
