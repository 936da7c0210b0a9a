// Command texts through the sender, with a fake port and a fake clock: the
// bytes and moments of every write follow the command syntax (checked
// against the syntax spelt out step by step below), every write is shown,
// and clicks during pauses, a line that holds the output and a device that
// vanishes leave the sender idle and quiet.

#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/paneinterfaces.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "fuzzcheck.h"
#include "scriptedprompts.h"
#include "transfer/linetraffic.h"

namespace {

struct Shown : SentRenderer {
    void renderSent(const QByteArray &text) override { texts.append(text); }
    QList<QByteArray> texts;
};

struct Write {
    QByteArray bytes;
    qint64 atMs;
    bool operator==(const Write &) const = default;
};

// The syntax as the command syntax states it, position by position: H and
// two characters give one byte, D and a digit a pause before the next write.
QList<Write> expectedWrites(const QByteArray &text, const QByteArray &hexId, const QByteArray &delayId)
{
    const auto is = [](const QByteArray &id, qsizetype i, const QByteArray &t) {
        return id.size() == 1 && i < t.size() && t.at(i) == id.at(0);
    };
    QList<Write> out;
    QByteArray collected;
    qint64 now = 0;
    qint64 pending = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!is(hexId, i, text) && !is(delayId, i, text))
            collected += text.at(i);
        if (is(hexId, i, text))
            collected += char(CommandSender::hexPairToByte(text.mid(i + 1, 2)));
        if (is(delayId, i, text)) {
            now += pending;
            out.append({collected, now});
            collected.clear();
            const char digit = i + 1 < n ? text.at(i + 1) : 0;
            pending = digit >= '0' && digit <= '9' ? (digit - '0') * 100 : 0;
        }
        if (is(hexId, i, text))
            i += 2;
        if (is(delayId, i, text))
            i += 1;
    }
    now += pending;
    out.append({collected, now});
    return out;
}

QByteArray identifier(uint8_t choice, FuzzInput &in)
{
    switch (choice & 3) {
    case 0: return QByteArray();
    case 1: return QByteArray(1, char(in.take()));
    case 2: return in.take(2);
    default: return QByteArray(1, "$~#^"[in.take() & 3]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput in(data, size);
    const uint8_t how = in.take();
    const uint8_t ids = in.take();
    CommandTable table;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    Shown shown;
    LineTraffic traffic(port);
    CommandSender sender(table, traffic, clock, prompts, shown);
    port.clockMs = clock.nowRef();
    FUZZ_CHECK(port.setPortOpen(true).ok());

    CommandSlot &slot = table.working(1);
    slot.pressHexId = identifier(ids, in);
    slot.pressDelayId = identifier(ids >> 2, in);
    slot.releaseHexId = identifier(ids >> 4, in);
    slot.releaseDelayId = identifier(ids >> 6, in);
    const qsizetype pressSize = in.take() * 4;
    slot.pressText = in.take(pressSize);
    slot.releaseText = in.rest().left(1024);

    const qint64 start = clock.nowMs();
    const bool plain = (how & 0x0f) == 0;
    if (!plain) {
        // Clicks, a line that holds the output, or a lost device, at moments
        // the input chooses.
        if (how & 1)
            port.holdRoom = true;
        for (int k = 0; k < 4; ++k) {
            const qint64 at = start + 1 + ((how >> (k + 2)) & 3) * 150 + k * 37;
            clock.at(at, [&port, &sender, k] {
                port.makeRoom();
                if (k % 2 == 0)
                    sender.sendReleaseCommand();
                else
                    sender.sendPressCommand();
            });
        }
        if (how & 2)
            clock.at(start + 200 + (how >> 4) * 40, [&port] { port.loseDevice(QStringLiteral("gone")); });
        clock.at(start + 2000, [&port] {
            port.holdRoom = false;
            port.makeRoom();
        });
    }
    sender.sendPressCommand();
    if (plain) {
        // The PRESS command alone: its writes are exactly the syntax's.
        QList<Write> writes;
        for (qsizetype i = 0; i < port.writes.size(); ++i)
            writes.append({port.writes[i], port.writeTimes[i] - start});
        FUZZ_CHECK(writes == expectedWrites(slot.pressText, slot.pressHexId, slot.pressDelayId));
    }
    sender.sendReleaseCommand();
    clock.advance(30000);

    FUZZ_CHECK(!sender.pressBusy() && !sender.releaseBusy());
    FUZZ_CHECK(!sender.pressPending() && !sender.releasePending());
    // Every write is shown, in order, and nothing else is.
    FUZZ_CHECK(shown.texts == port.writes);
    for (qsizetype i = 1; i < port.writeTimes.size(); ++i)
        FUZZ_CHECK(port.writeTimes[i] >= port.writeTimes[i - 1]);
    // A lost device was reported by the port: the sender says nothing of it;
    // an open port gives it nothing to say either.
    for (const auto &q : prompts.messages())
        FUZZ_CHECK(q.text.startsWith(QLatin1String("Please open a port")));
    if (port.portOpen())
        FUZZ_CHECK(prompts.messages().isEmpty());
    return 0;
}
