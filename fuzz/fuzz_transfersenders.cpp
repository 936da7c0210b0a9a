// The senders reading any answers from the line: XMODEM, YMODEM and ZMODEM,
// chosen by the first input byte, with their timeouts run between pieces of
// the answers. A sender never reads outside its files, sends a bounded
// amount for each thing it is told, and ends when its time runs out.
#include "fakeclock.h"
#include "fuzzcheck.h"
#include "memoryfiles.h"
#include "transfer/xymodemsender.h"
#include "transfer/zmodemsender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    fuzzSetUp();
    FuzzInput input(bytes, size);
    const uint8_t choice = input.take();
    FakeClock clock;
    MemorySource source;
    source.files = {{"one.bin", patternBytes(5000, 1)}, {"two", patternBytes(300, 2)}, {"empty", QByteArray()}};
    std::unique_ptr<TransferEngine> sender;
    if (choice % 5 == 4) {
        ZmodemOptions options;
        options.window = (choice & 0x20) ? 2048 : 0;
        options.escapeControls = choice & 0x40;
        sender = std::make_unique<ZmodemSender>(clock, source, options);
    } else {
        XymodemOptions options;
        options.kind = XymodemOptions::Kind(choice % 4);
        sender = std::make_unique<XymodemSender>(clock, source, options);
    }
    sender->start();
    qint64 sent = sender->takeOutput(4096).size();
    // The answers come in pieces of up to 32 bytes; a piece of length 0
    // lets the clock run to the next timeout.
    while (!input.atEnd() && !sender->isFinished()) {
        const int length = input.take() % 33;
        const QByteArray piece = input.take(length);
        if (length == 0 && sender->deadlineNs() != TransferEngine::noDeadline) {
            clock.advanceNs(sender->deadlineNs() - clock.nowNs());
            sender->tick();
        } else {
            sender->feed(piece);
        }
        const qint64 out = sender->takeOutput(4096).size();
        // A block, a frame of subpackets up to the room, or a cancel.
        FUZZ_CHECK(out <= 4096 + 2 * 1100 + 64);
        sent += out;
    }
    for (const auto &[file, offset, length] : source.reads)
        FUZZ_CHECK(file >= 0 && file < source.files.size() && offset >= 0 && offset <= source.files[file].data.size() && length > 0);
    for (int i = 0; i < 200 && sender->deadlineNs() != TransferEngine::noDeadline; ++i) {
        clock.advanceNs(sender->deadlineNs() - clock.nowNs());
        sender->tick();
        (void)sender->takeOutput(4096);
    }
    FUZZ_CHECK(sender->isFinished() || sender->wantsToSend());
    return 0;
}
