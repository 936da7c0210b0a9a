// The command file: whatever "transmit.dat" holds loads without harm, and
// saving what was loaded and loading it again gives the same slots and the
// same file. A command text with line breaks, saved and loaded again, makes
// the sender write the same bytes at the same moments (its PRESS command is
// what the timeline sends; a RELEASE text is checked with the two swapped).

#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/paneinterfaces.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "fuzzcheck.h"
#include "scriptedprompts.h"
#include "transfer/linetraffic.h"

#include <QDir>
#include <QFile>

namespace {

struct Quiet : SentRenderer {
    void renderSent(const QByteArray &) override {}
};

// The command file's folder: the target's own.
QString folder()
{
    return fuzzSetUp();
}

bool writeCommandFile(const QByteArray &content)
{
    QFile file(QDir(folder()).filePath(CommandTable::commandFileName()));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readCommandFile()
{
    QFile file(QDir(folder()).filePath(CommandTable::commandFileName()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each write of slot 1's PRESS command, with its moment.
QStringList timeline(const CommandSlot &slot)
{
    CommandTable table;
    table.working(1) = slot;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    Quiet quiet;
    LineTraffic traffic(port);
    CommandSender sender(table, traffic, clock, prompts, quiet);
    port.clockMs = clock.nowRef();
    (void)port.setPortOpen(true);
    const qint64 start = clock.nowMs();
    sender.sendPressCommand();
    QStringList out;
    for (qsizetype i = 0; i < port.writes.size(); ++i)
        out << QString::number(port.writeTimes[i] - start) + QLatin1Char(':') + QString::fromLatin1(port.writes[i].toHex());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.take();
    if (mode & 1) {
        // Any file content.
        FUZZ_CHECK(writeCommandFile(in.rest()));
        CommandTable first(folder());
        (void)first.loadCommandFile();
        bool strayCr = false;
        for (int s = 1; s <= CommandTable::slotCount; ++s) {
            for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
                const CommandSlot &slot = first.saved(s);
                FUZZ_CHECK(!slot.text(k).contains('\n'));
                for (const QByteArray *field : {&slot.text(k), &slot.name(k), &slot.hexId(k), &slot.delayId(k)})
                    strayCr = strayCr || field->contains('\r');
            }
        }
        // A CR inside a line stays in its field; where the file cannot hold
        // it again, Save refuses and says which command holds it.
        const Result firstSave = first.saveCommandFile();
        if (!firstSave.ok()) {
            FUZZ_CHECK(strayCr && firstSave.error().contains(QLatin1String("line break")));
            return 0;
        }
        const QByteArray saved = readCommandFile();
        CommandTable second(folder());
        FUZZ_CHECK(second.loadCommandFile().outcome == CommandTable::LoadResult::Loaded);
        // The same slots; a command text that held a CR holds its escape
        // now, which sends the same bytes at the same moments.
        for (int s = 1; s <= CommandTable::slotCount; ++s) {
            CommandSlot was = first.saved(s);
            const CommandSlot &is = second.saved(s);
            if (was.pressText.contains('\r')) {
                FUZZ_CHECK(timeline(is) == timeline(was));
                was.pressText = is.pressText;
            }
            if (was.releaseText.contains('\r')) {
                CommandSlot wasRelease = was, isRelease = is;
                std::swap(wasRelease.pressText, wasRelease.releaseText);
                std::swap(wasRelease.pressHexId, wasRelease.releaseHexId);
                std::swap(wasRelease.pressDelayId, wasRelease.releaseDelayId);
                std::swap(isRelease.pressText, isRelease.releaseText);
                std::swap(isRelease.pressHexId, isRelease.releaseHexId);
                std::swap(isRelease.pressDelayId, isRelease.releaseDelayId);
                FUZZ_CHECK(timeline(isRelease) == timeline(wasRelease));
                was.releaseText = is.releaseText;
            }
            FUZZ_CHECK(is == was);
        }
        FUZZ_CHECK(second.saveCommandFile().ok());
        FUZZ_CHECK(readCommandFile() == saved);
        return 0;
    }
    // A slot whose command text holds line breaks.
    CommandSlot slot = CommandTable::defaultSlot();
    slot.pressHexId = in.take(1 + (mode >> 1 & 1));
    slot.pressDelayId = in.take((mode >> 2) & 1);
    slot.pressText = in.rest().left(2000);
    if (!CommandTable::checkStorable(slot, CommandKind::Press, 1).ok())
        return 0;
    CommandTable table(folder());
    table.saved(1) = slot;
    FUZZ_CHECK(table.saveCommandFile().ok());
    CommandTable loaded(folder());
    (void)loaded.loadCommandFile();
    const CommandSlot &back = loaded.saved(1);
    FUZZ_CHECK(!back.pressText.contains('\r') && !back.pressText.contains('\n'));
    FUZZ_CHECK(back.pressHexId == slot.pressHexId && back.pressDelayId == slot.pressDelayId);
    FUZZ_CHECK(timeline(back) == timeline(slot));
    return 0;
}
