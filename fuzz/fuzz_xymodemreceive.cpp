// The XMODEM and YMODEM receiver reading any bytes from the line. The first
// input byte chooses the protocol, the second where the rest is cut in two.
// The receiver must answer the same, report the same and write the same
// files whether the bytes come whole or in two pieces; every file it makes
// has a plain name; its answers stay short; and its timeouts, run to the
// end, finish it.
#include "fakeclock.h"
#include "fuzzcheck.h"
#include "memoryfiles.h"
#include "transfer/xymodemreceiver.h"

namespace {

struct Seen
{
    QByteArray output;
    QList<TransferEvent> events;
    QMap<QString, MemoryFolder::Entry> files;
    bool finished = false;
    QString reason;
};

bool sameEvents(const QList<TransferEvent> &a, const QList<TransferEvent> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].file != b[i].file || a[i].size != b[i].size || a[i].offset != b[i].offset
            || a[i].complete != b[i].complete || a[i].text != b[i].text)
            return false;
    }
    return true;
}

Seen run(const XymodemOptions &options, const QByteArray &line, qsizetype cut, bool toTheEnd, uint8_t answers)
{
    FakeClock clock;
    MemoryFolder folder;
    folder.files[QStringLiteral("taken")].data = "x";
    folder.capacity = 200000;
    XymodemReceiver receiver(clock, folder, options, QStringLiteral("x.bin"));
    receiver.start();
    Seen s;
    // A question is answered once every byte is in, so that the answer
    // meets the same state however the bytes were cut.
    auto settle = [&] {
        if (receiver.question())
            receiver.answer(ExistingFileAnswer(answers % 3));
        s.output += receiver.takeOutput();
    };
    s.output += receiver.takeOutput();
    receiver.feed(QByteArrayView(line).first(cut));
    s.output += receiver.takeOutput();
    receiver.feed(QByteArrayView(line).sliced(cut));
    settle();
    for (int i = 0; toTheEnd && i < 1000 && receiver.deadlineNs() != TransferEngine::noDeadline; ++i) {
        clock.advanceNs(receiver.deadlineNs() - clock.nowNs());
        receiver.tick();
        settle();
    }
    if (toTheEnd)
        FUZZ_CHECK(receiver.isFinished());
    s.events = receiver.takeEvents();
    s.files = folder.files;
    s.finished = receiver.isFinished();
    s.reason = receiver.outcome().reason;
    FUZZ_CHECK(folder.refusedNames.isEmpty());
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    fuzzSetUp();
    FuzzInput input(bytes, size);
    const uint8_t choice = input.take();
    const uint8_t where = input.take();
    const QByteArray line = input.rest();
    XymodemOptions options;
    options.kind = XymodemOptions::Kind(choice % 4);
    options.checksum = choice & 0x10;
    options.knownSize = (choice & 0x20) ? qint64(where) * 37 : -1;
    const qsizetype cut = line.isEmpty() ? 0 : qsizetype(where) * line.size() / 255;

    const Seen whole = run(options, line, 0, false, choice >> 6);
    const Seen pieces = run(options, line, cut, false, choice >> 6);
    // A receiver that has cancelled the far end sends the cancel once more
    // to bytes that arrive afterwards: in a later piece, not in the same one.
    const QByteArray cancel = QByteArray(5, '\x18');
    FUZZ_CHECK(whole.output == pieces.output
               || (whole.finished && whole.output.endsWith(cancel) && pieces.output == whole.output + cancel));
    FUZZ_CHECK(sameEvents(whole.events, pieces.events));
    FUZZ_CHECK(whole.files.keys() == pieces.files.keys());
    for (const QString &name : whole.files.keys())
        FUZZ_CHECK(whole.files[name].data == pieces.files[name].data);
    FUZZ_CHECK(whole.finished == pieces.finished && whole.reason == pieces.reason);
    // At most an answer and a request for each byte received, and a cancel.
    FUZZ_CHECK(whole.output.size() <= 16 + 2 * line.size());
    run(options, line, cut, true, choice >> 6);
    return 0;
}
