// Fuzz target for the reader of a record to replay: any input either fails
// with a reason that names a line of it, or reads into exchanges that, when
// their bytes are sent in order, make every recorded answer due.
#include "fuzzcheck.h"
#include "transfer/replayplayer.h"
#include "transfer/replayrecord.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView record(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<ReplayExchange> exchanges;
    const Result r = readReplayRecord(record, &exchanges);
    if (!r) {
        static const QRegularExpression named(QStringLiteral("^line (\\d+): ."));
        const QRegularExpressionMatch m = named.match(r.error());
        FUZZ_CHECK(m.hasMatch());
        const qint64 line = m.captured(1).toLongLong();
        FUZZ_CHECK(line >= 1 && line <= record.count('\n') + 1);
        return 0;
    }
    QByteArray sent, answers;
    qint64 lastLine = 0;
    for (const ReplayExchange &e : exchanges) {
        FUZZ_CHECK(e.line > lastLine);
        lastLine = e.line;
        FUZZ_CHECK(!e.sent.isEmpty() || !e.replies.isEmpty());
        sent += e.sent;
        for (const ReplayReply &reply : e.replies) {
            FUZZ_CHECK(reply.afterUs >= 0);
            FUZZ_CHECK(!reply.bytes.isEmpty());
            answers += reply.bytes;
        }
    }
    ReplayPlayer player(exchanges);
    player.start(0);
    player.received(sent, 1);
    QByteArray due;
    while (player.nextDueUs() >= 0)
        due += player.takeDue(player.nextDueUs());
    FUZZ_CHECK(due == answers);
    FUZZ_CHECK(player.takePassedOver().isEmpty());
    return 0;
}
