// The receive pipeline: the same bytes, split into blocks any way, give the
// same log, whatever the line-feed options and the display mode; the right
// pane stays within its bound, and its colours and times within its text;
// nothing crashes. With ANSI Colours on, the log still holds the bytes. With
// UTF-8 on, the pane never ends in the start of a character still waiting
// for its last bytes, and its rows followed block by block are the rows of
// its text laid out afresh.

#include "display/panelayout.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "fakeclock.h"
#include "fuzzcheck.h"
#include "scriptedprompts.h"
#include "transfer/commlog.h"

#include <QFile>

namespace {

struct Receiver {
    PaneText left, right;
    TerminalOptions options;
    ScriptedPrompts prompts;
    PaneRenderer renderer{left, right, options};
    CommLog log{prompts};
    ReceivePipeline pipeline{renderer, log, prompts, options};
    FakeClock clock;
    PaneLayout layout;

    Receiver(const QString &logPath, uint8_t choices)
    {
        options.hexSelected = choices & 1;
        options.deleteLineFeeds = choices & 2;
        options.appendLineFeeds = choices & 4;
        options.ansiColours = choices & 8;
        if (choices & 16)
            renderer.setClock(&clock);
        if (choices & 32) {
            options.utf8 = true;
            left.setUtf8(true);
            right.setUtf8(true);
            layout.setUtf8(true);
            layout.setColumns(1 + choices / 64 * 13);
            layout.reset(right.text(), right.front());
            (void)right.takeChanges();
        }
        QFile::remove(logPath);
        prompts.files << logPath;
        log.openLog();
    }
    void show(const QByteArray &block)
    {
        pipeline.showReceived(block);
        // Cut before each block: what is left of the pane, and the block as
        // shown (an LF added to each CR, then four characters a byte in HEX).
        const qsizetype bound = ReceivePipeline::cutAbove + 8 * block.size() + 64;
        FUZZ_CHECK(right.length() <= bound);
        FUZZ_CHECK(right.styles().size() <= right.length() + 1);
        FUZZ_CHECK(right.times().size() <= right.length() + 1);
        if (options.utf8) {
            const PaneText::Changes changes = right.takeChanges();
            if (changes.reset)
                layout.reset(right.text(), right.front());
            else
                layout.update(right.text(), right.front(), changes.dirtyFrom);
            PaneLayout fresh;
            fresh.setUtf8(true);
            fresh.setColumns(layout.columns());
            fresh.reset(right.text(), right.front());
            FUZZ_CHECK(fresh.rowCount() == layout.rowCount());
            for (qint64 r = 0; r < fresh.rowCount(); ++r) {
                FUZZ_CHECK(fresh.row(r).start == layout.row(r).start);
                FUZZ_CHECK(fresh.row(r).length == layout.row(r).length);
                FUZZ_CHECK(fresh.row(r).endsLine == layout.row(r).endsLine);
            }
        }
        clock.advanceNs(1000);
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir folder(fuzzSetUp());
    FuzzInput in(data, size);
    const uint8_t options = in.take();
    const uint8_t splitSeed = in.take();
    const QByteArray stream = in.rest();

    const QString wholePath = folder.filePath(QStringLiteral("whole.log"));
    const QString splitPath = folder.filePath(QStringLiteral("split.log"));
    {
        Receiver whole(wholePath, options);
        Receiver split(splitPath, options);
        FUZZ_CHECK(whole.log.isLogOpen() && split.log.isLogOpen());
        whole.show(stream);
        // Blocks of lengths the seed and the bytes choose, some empty.
        qsizetype pos = 0;
        uint32_t state = splitSeed * 2654435761u + 1;
        while (pos < stream.size()) {
            state = state * 1664525u + 1013904223u;
            const qsizetype length = qsizetype((state >> 24) % 9);
            split.show(stream.mid(pos, length));
            pos += length;
        }
        FUZZ_CHECK(whole.prompts.asked.size() == 1 && split.prompts.asked.size() == 1);
        whole.log.closeLog();
        split.log.closeLog();
        FUZZ_CHECK(whole.prompts.messages().isEmpty() && split.prompts.messages().isEmpty());
    }
    const QByteArray logged = readAll(wholePath);
    FUZZ_CHECK(readAll(splitPath) == logged);
    // The log holds the bytes as received, with only the line-feed options
    // applied: never the HEX tokens.
    QByteArray expected = stream;
    if (options & 2)
        expected.replace("\n", "");
    if (options & 4)
        expected.replace("\r", "\r\n");
    FUZZ_CHECK(logged == expected);
    return 0;
}
