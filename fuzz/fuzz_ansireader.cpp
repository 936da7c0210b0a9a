// The ANSI reader, alone and behind the right pane with the view options:
// what a stream shows does not depend on how it is cut into reads; the style
// runs cover the shown text with no two neighbours alike; nothing shows that
// was not received, and a stream without ESC shows as it came; in HEX, or
// with ANSI Colours off, every byte shows.

#include "display/ansireader.h"
#include "display/receivedtextreader.h"
#include "fuzzcheck.h"

namespace {

void checkRuns(const StyledText &t)
{
    qsizetype covered = 0;
    for (qsizetype i = 0; i < t.runs.size(); ++i) {
        const StyleRun &run = t.runs[i];
        FUZZ_CHECK(run.offset == covered && run.length > 0);
        FUZZ_CHECK(i == 0 || !(t.runs[i - 1].style == run.style));
        covered += run.length;
    }
    FUZZ_CHECK(covered == t.text.size());
}

StyledText readAll(const ReceivedTextReader::Options &options, QByteArrayView bytes, qsizetype cut)
{
    ReceivedTextReader reader;
    reader.setOptions(options);
    StyledText shown = reader.read(bytes.first(cut));
    shown.append(reader.read(bytes.sliced(cut)));
    shown.append(reader.finish());
    FUZZ_CHECK(reader.held() == 0);
    return shown;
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

    AnsiReader whole;
    StyledText all = whole.read(bytes);
    whole.finish(all);
    checkRuns(all);
    FUZZ_CHECK(all.text.size() <= bytes.size());
    FUZZ_CHECK(whole.pending() == 0);
    if (!bytes.contains('\x1b'))
        FUZZ_CHECK(all.text == bytes);

    AnsiReader two;
    StyledText pieces = two.read(QByteArrayView(bytes).first(cut));
    two.read(QByteArrayView(bytes).sliced(cut), pieces);
    two.finish(pieces);
    FUZZ_CHECK(pieces == all);
    if (bytes.size() <= 2048) {
        AnsiReader bytewise;
        StyledText one;
        for (const char c : bytes)
            bytewise.read(QByteArrayView(&c, 1), one);
        bytewise.finish(one);
        FUZZ_CHECK(one == all);
    }

    const ReceivedTextReader::Options options{bool(flags & 1), bool(flags & 2), bool(flags & 4)};
    const StyledText shown = readAll(options, bytes, bytes.size());
    checkRuns(shown);
    FUZZ_CHECK(readAll(options, bytes, cut) == shown);
    if (options.hex || !options.ansiColours)
        FUZZ_CHECK(shown.text == bytes);
    if (options.ansiColours && !options.hex)
        FUZZ_CHECK(shown.text == all.text);

    // Options changed between two reads: nothing is shown twice.
    ReceivedTextReader switching;
    switching.setOptions(options);
    StyledText mixed = switching.read(QByteArrayView(bytes).first(cut));
    switching.setOptions({bool(flags & 8), bool(flags & 16), bool(flags & 32)});
    mixed.append(switching.read(QByteArrayView(bytes).sliced(cut)));
    mixed.append(switching.finish());
    checkRuns(mixed);
    FUZZ_CHECK(mixed.text.size() <= bytes.size());
    return 0;
}
