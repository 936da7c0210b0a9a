// What a long session keeps in memory stays under its bounds, the newest
// kept: the Session window's history and the record file's queue.
#include "transfer/recordfile.h"
#include "transfer/sessionhistory.h"
#include "transfer/sessionjson.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestSessionBounds : public QObject
{
    Q_OBJECT
private slots:
    // Entries beyond the count or beyond the bytes go, oldest first; one
    // entry larger than the bound alone is still kept.
    void historyKeepsTheNewest_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("bytesEach");
        QTest::addColumn<int>("kept");
        // 50007 one-byte entries stay far under the byte bound, so only the count bound of 20000
        // applies.
        QTest::newRow("a day of short entries") << 50007 << 1 << 20000;
        // 64 entries of 65536 bytes come to exactly 4 MiB, the byte bound, and all 64 stay.
        QTest::newRow("entries of 64 KB") << 200 << 65536 << 64;
        // 64 entries of 65537 bytes pass 4 MiB by 64 bytes, so one more goes.
        QTest::newRow("entries one byte over 64 KB") << 200 << 65537 << 63;
        // Each entry alone is over 4 MiB; the newest is kept all the same.
        QTest::newRow("entries larger than the bound") << 5 << 5 * 1024 * 1024 << 1;
        QTest::newRow("entries with no bytes") << 30000 << 0 << 20000;
    }
    void historyKeepsTheNewest()
    {
        QFETCH(int, entries);
        QFETCH(int, bytesEach);
        QFETCH(int, kept);
        SessionHistory h;
        for (int i = 1; i <= entries; ++i) {
            SessionEntry e;
            e.n = i;
            e.kind = SessionEntry::Kind::Rx;
            e.bytes = QByteArray(bytesEach, char(i));
            h.append(e);
            // The count bound holds after every append, not only at the end.
            QVERIFY(h.size() <= 20000);
        }
        QCOMPARE(h.size(), qsizetype(kept));
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < h.size(); ++i) {
            // The kept entries are the newest, oldest first, numbered up to the last one appended.
            QCOMPARE(h.at(i).n, entries - kept + 1 + i);
            bytes += h.at(i).bytes.size();
        }
        QVERIFY(h.size() == 1 || bytes <= 4 * 1024 * 1024);
        QCOMPARE(h.at(h.size() - 1).bytes, QByteArray(bytesEach, char(entries)));
        // Lookup by number finds the oldest kept entry and not the one dropped just before it.
        QVERIFY(h.find(entries - kept + 1));
        QVERIFY(!h.find(entries - kept));
    }

    // A writer that cannot keep up (a pipe nobody reads yet): the queue
    // stops at its bound and the one handing entries over waits; once the
    // far end reads, every entry arrives, in order.
    void recordQueueWaitsAtItsBound()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("record.fifo")));
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        // A write-only open of a FIFO blocks until a reader exists, so the read end is opened
        // first, non-blocking; nothing is read from it until the queue has filled.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        RecordFile file;
        QVERIFY(file.open(QString::fromLocal8Bit(fifo), "{}\n"));

        constexpr int entryBytes = 1024 * 1024;
        // More 1 MiB entries than the queue's bound holds, plus eight, so the producer must end up
        // waiting for the reader.
        constexpr int count = int(RecordFile::maxQueued / entryBytes) + 8;
        const auto entry = [](int i) {
            SessionEntry e;
            e.n = i;
            e.kind = SessionEntry::Kind::Rx;
            e.bytes = QByteArray(entryBytes, char('a' + i % 26));
            return e;
        };
        std::atomic<int> handed{0};
        std::thread producer([&] {
            for (int i = 1; i <= count; ++i) {
                std::vector<SessionEntry> batch;
                batch.push_back(entry(i));
                file.write(std::move(batch));
                // The number of batches write() has returned for so far.
                handed = i;
            }
        });
        const qsizetype oneBatch = RecordFile::weight(entry(1));
        QTRY_VERIFY_WITH_TIMEOUT(file.queuedBytes() > RecordFile::maxQueued, 20000);
        // The queue may pass its bound, but by no more than one batch's weight.
        QVERIFY(file.queuedBytes() <= RecordFile::maxQueued + oneBatch);
        // Nothing is read yet, so the producer cannot have handed over all.
        QVERIFY(handed < count);

        // Three bytes for the "{}\n" first line, then each entry encoded as the record file writes
        // it.
        qint64 expected = 3;
        WallTimeText wall;
        for (int i = 1; i <= count; ++i) {
            QByteArray line;
            appendJsonLine(line, entry(i), wall);
            expected += line.size();
        }
        qint64 got = 0;
        int lines = 0;
        QByteArray last;
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        while (got < expected) {
            pollfd p{reader, POLLIN, 0};
            QVERIFY(::poll(&p, 1, 20000) == 1);
            const ssize_t n = ::read(reader, chunk.data(), size_t(chunk.size()));
            // EAGAIN is allowed since the read end is non-blocking; such a pass simply polls
            // again.
            QVERIFY(n > 0 || (n < 0 && errno == EAGAIN));
            if (n <= 0)
                continue;
            got += n;
            const QByteArrayView part(chunk.constData(), n);
            lines += int(part.count('\n'));
            last.append(part);
            // Only the tail is kept, cut back to four entries once past sixteen, which still holds
            // the last whole line.
            if (last.size() > 16 * entryBytes)
                last.remove(0, last.size() - 4 * entryBytes);
        }
        producer.join();
        file.sync();
        QCOMPARE(got, expected);
        // One line per entry plus the first line.
        QCOMPARE(lines, count + 1);
        QCOMPARE(file.queuedBytes(), 0);
        QVERIFY(file.failure().isEmpty());
        const QList<QByteArray> tail = last.split('\n');
        SessionEntry e;
        // The data ends with a newline, so the split's last piece is empty and the final entry is
        // the one before it.
        QVERIFY(parseJsonLine(tail[tail.size() - 2], &e));
        QCOMPARE(e.n, count);
        QCOMPARE(e.bytes, entry(count).bytes);
        file.close();
        ::close(reader);
    }
};

QTEST_GUILESS_MAIN(TestSessionBounds)
#include "tst_sessionbounds.moc"
