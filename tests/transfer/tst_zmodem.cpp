// ZMODEM: our sender against our receiver over a line in memory, with
// faults, cuts and resumed files; the answers to scripted frames; and the
// receiver fed every frame cut at every byte.
#include "enginelink.h"
#include "fakeclock.h"
#include "memoryfiles.h"
#include "transfer/protocolcrc.h"
#include "transfer/zmodemdecoder.h"
#include "transfer/zmodemencoder.h"
#include "transfer/zmodemreceiver.h"
#include "transfer/zmodemsender.h"

#include <QtTest>

using namespace Zmodem;

namespace {

// Holds one sender and one receiver that share a fake clock, a memory source and a memory folder.
// Set the options before make() or run(), because make() builds both engines from them at that
// point.
struct Pair
{
    FakeClock clock;
    MemorySource source;
    MemoryFolder folder;
    ZmodemOptions senderOptions;
    ZmodemOptions receiverOptions;
    std::unique_ptr<ZmodemSender> sender;
    std::unique_ptr<ZmodemReceiver> receiver;
    std::unique_ptr<EngineLink> link;

    // Each call replaces any earlier engines and link. The link is built last because it takes
    // references to both engines. It is returned so that a test can set faults, answers or hooks
    // on it before calling run().
    EngineLink &make()
    {
        sender = std::make_unique<ZmodemSender>(clock, source, senderOptions);
        receiver = std::make_unique<ZmodemReceiver>(clock, folder, receiverOptions);
        link = std::make_unique<EngineLink>(clock, *sender, *receiver);
        return *link;
    }
    // A piece of 0 is what roundTrip's whole rows pass. Its "byte by byte" rows pass 1 and its
    // "pieces of 7" rows pass 7, all through EngineLink::piece.
    bool run(int piece = 0)
    {
        make().piece = piece;
        return link->run();
    }
};

// The headers in a stream of bytes, in order.
struct Headers : ZmodemDecoder::Handler
{
    // Every header the decoder reports, in arrival order.
    QList<Header> seen;
    // The end character of each data subpacket, such as ZCRCG or ZCRCW. The data bytes themselves
    // are dropped, so tests that use this check framing, not content.
    QList<char> ends;
    void header(const Header &h) override { seen << h; }
    void data(QByteArrayView, char end) override { ends << end; }
    // Damage and aborts are ignored here, so a bad frame shows up only as a missing header or end.
    void damaged(const QString &) override {}
    void aborted() override {}
};

// Uses a fresh decoder on every call, so no state carries between calls. Anything left unfinished
// at the end of the bytes is lost along with the decoder.
Headers headersIn(QByteArrayView bytes)
{
    ZmodemDecoder decoder;
    Headers h;
    decoder.feed(bytes, h);
    return h;
}

QList<quint8> typesIn(QByteArrayView bytes)
{
    QList<quint8> types;
    for (const Header &h : headersIn(bytes).seen)
        types << h.type;
    return types;
}

// Uses a throwaway encoder, so escaping stays at the encoder's default. CRC-32 is used unless the
// caller asks otherwise.
QByteArray binary(const Header &h, bool crc32 = true)
{
    QByteArray out;
    ZmodemEncoder().binaryHeader(out, h, crc32);
    return out;
}

QByteArray subpacket(QByteArrayView data, char end, bool crc32 = true)
{
    QByteArray out;
    ZmodemEncoder().subpacket(out, data, end, crc32);
    return out;
}

// Everything one lone receiver gives for a stream, so the same stream cut in different ways can be
// compared.
struct Reception
{
    QByteArray output;
    QList<TransferEvent> events;
    QMap<QString, MemoryFolder::Entry> files;
    bool finished = false;
    QString reason;
};

// The folder is taken by value, so every call starts from its own copy and the files in the result
// are that copy's. The output of start() is kept first, so output comparisons include the
// receiver's opening frames.
Reception receiveAll(const QList<QByteArrayView> &pieces, MemoryFolder folder = {})
{
    FakeClock clock;
    ZmodemReceiver receiver(clock, folder, ZmodemOptions());
    receiver.start();
    Reception r;
    r.output = receiver.takeOutput();
    for (QByteArrayView p : pieces) {
        receiver.feed(p);
        // An existing-file question is answered at once with KeepBoth. This keeps the run from
        // stalling and makes every way of cutting the pieces reach the same choice.
        if (receiver.question())
            receiver.answer(ExistingFileAnswer::KeepBoth);
        r.output += receiver.takeOutput();
    }
    // Events are collected once, at the end, so the list covers the whole run.
    r.events = receiver.takeEvents();
    r.files = folder.files;
    r.finished = receiver.isFinished();
    r.reason = receiver.outcome().reason;
    return r;
}

// Only kind, file, size, offset, complete and text are compared. Two events that match in these
// six fields count as equal.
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

} // namespace

class TestZmodem : public QObject
{
    Q_OBJECT
private slots:
    // Sizes straddle 128 and 1024. Each size gets whole rows for both CRCs, byte-by-byte rows for
    // sizes up to 1025, and one escaped row in pieces of 7. That makes 18 + 16 + 9 = 43 rows.
    void roundTrip_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("crc32");
        QTest::addColumn<bool>("escapeControls");
        QTest::addColumn<int>("piece");
        for (int size : {0, 1, 127, 128, 129, 1023, 1024, 1025, 100000}) {
            for (bool crc32 : {true, false}) {
                QTest::addRow("%d bytes, CRC-%d", size, crc32 ? 32 : 16) << size << crc32 << false << 0;
                if (size <= 1025)
                    QTest::addRow("%d bytes, CRC-%d, byte by byte", size, crc32 ? 32 : 16) << size << crc32 << false << 1;
            }
            // The escaped row always uses CRC-32.
            QTest::addRow("%d bytes, controls escaped, pieces of 7", size) << size << true << true << 7;
        }
    }
    void roundTrip()
    {
        QFETCH(int, size);
        QFETCH(bool, crc32);
        QFETCH(bool, escapeControls);
        QFETCH(int, piece);
        Pair p;
        p.senderOptions.crc32 = crc32;
        p.receiverOptions.escapeControls = escapeControls;
        // The seed depends on the size, so each size carries different bytes.
        const QByteArray data = patternBytes(size, quint32(size) + 7);
        // The modification time must reach the folder unchanged, which the check below verifies.
        p.source.files = {{"file.bin", data, 1700000000}};
        QVERIFY(p.run(piece));
        QVERIFY2(p.sender->outcome().ok, qPrintable(p.sender->outcome().reason));
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        QCOMPARE(p.folder.files.keys(), QStringList{"file.bin"});
        QCOMPARE(p.folder.files[QStringLiteral("file.bin")].data, data);
        QCOMPARE(p.folder.files[QStringLiteral("file.bin")].modified, qint64(1700000000));
        // The line has no faults here, so any resent byte or any retry on either side fails the
        // test.
        QCOMPARE(p.sender->resentBytes(), qint64(0));
        QCOMPARE(p.sender->progress().retries + p.receiver->progress().retries, 0);
        // The sender starts a shell's rz, and uses CRC-32 only where asked.
        QVERIFY(p.link->sentAtoB.startsWith("rz\r**\x18" "B00"));
        QCOMPARE(p.link->sentAtoB.contains("*\x18" "C"), crc32);
        if (escapeControls) {
            // The scan starts at the first CRC-32 binary header. The "rz" text and the opening hex
            // headers before it are therefore left out.
            const QByteArray sent = p.link->sentAtoB.mid(p.link->sentAtoB.indexOf("*\x18" "C"));
            // Bare only: ZDLE, the CR and LF of hex headers, the XON after them and after ZCRCW.
            for (char c : sent) {
                // A byte with neither 0x40 nor 0x20 set is a control in 0x00–0x1F or 0x80–0x9F. An
                // example is 0x8a, the high-bit LF ending a hex header, which is allowed
                // explicitly.
                if (!(quint8(c) & 0x60))
                    QVERIFY(c == '\x18' || c == '\r' || quint8(c) == 0x8a || c == '\x11');
            }
        }
    }

    void batch()
    {
        Pair p;
        // The batch mixes a name with spaces, a non-ASCII name with punctuation, and an empty
        // file. Every name must arrive exactly as offered.
        p.source.files = {{"first file.txt", patternBytes(70000, 1), 1600000000},
                          {"Grüße, ünïcødé.dat", patternBytes(1, 2)},
                          {"empty", QByteArray()}};
        QVERIFY(p.run());
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        // The empty file still counts toward the three completed files on both sides.
        QCOMPARE(p.receiver->outcome().filesCompleted, 3);
        QCOMPARE(p.sender->outcome().filesCompleted, 3);
        QCOMPARE(p.folder.files[QStringLiteral("first file.txt")].data, patternBytes(70000, 1));
        QCOMPARE(p.folder.files[QStringLiteral("Grüße, ünïcødé.dat")].data, patternBytes(1, 2));
        QCOMPARE(p.folder.files[QStringLiteral("empty")].data, QByteArray());
        // ZFIN both ways, then "OO".
        QVERIFY(p.link->sentAtoB.endsWith("OO"));
    }

    void hostileNames_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QString>("written");
        // For each offered name, exactly one file is written, under the name in the second column.
        QTest::newRow("parent folder") << QByteArray("../x") << "x";
        QTest::newRow("absolute path") << QByteArray("/etc/x") << "x";
        // ESC becomes one underscore, and the printable rest is kept.
        QTest::newRow("control character") << QByteArray("a\x1b[2Jb") << "a_[2Jb";
        // Folder parts, ".." included, are dropped down to the last part.
        QTest::newRow("folders") << QByteArray("a/b/../../c") << "c";
        QTest::newRow("right-to-left mark") << QByteArray("invoice\xe2\x80\xaetxt.exe") << "invoice_txt.exe";
    }
    void hostileNames()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QString, written);
        Pair p;
        p.source.files = {{offered, "payload"}};
        QVERIFY(p.run());
        QVERIFY(p.receiver->outcome().ok);
        QCOMPARE(p.folder.files.keys(), QStringList{written});
        // Cleaned names are written rather than refused, so the refused list stays empty.
        QCOMPARE(p.folder.refusedNames, QStringList());
    }

    // Damage anywhere costs a retry from the last good byte, never the file.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<qint64>("at");
        // Each value is a position handed to the link's flip or drop list for the chosen
        // direction.
        for (qint64 at : {40, 70, 200, 5000, 20000, 40000, 65530})
            QTest::addRow("damaged byte at %lld", at) << "flip" << at;
        for (qint64 at : {40, 200, 5000, 40000})
            QTest::addRow("lost byte at %lld", at) << "drop" << at;
        for (qint64 at : {0, 10, 25, 45, 60, 90})
            QTest::addRow("damaged answer byte %lld", at) << "flipAnswer" << at;
        for (qint64 at : {0, 20, 30, 60})
            QTest::addRow("lost answer byte %lld", at) << "dropAnswer" << at;
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(qint64, at);
        Pair p;
        const QByteArray data = patternBytes(60000, 5);
        p.source.files = {{"f.bin", data}};
        EngineLink &link = p.make();
        (fault == "flip" ? link.flipAtoB : fault == "drop" ? link.dropAtoB : fault == "flipAnswer" ? link.flipBtoA : link.dropBtoA) << at;
        QVERIFY(link.run());
        QVERIFY2(p.sender->outcome().ok, qPrintable(p.sender->outcome().reason));
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        QCOMPARE(p.folder.files[QStringLiteral("f.bin")].data, data);
        // The sender's default window bounds how much it sends twice.
        QVERIFY(p.sender->resentBytes() <= p.senderOptions.window);
    }

    // The line goes dead for a while: the receiver asks again from its last
    // good byte, and the sender sends again at most one window.
    void cut_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<qint64>("ms");
        // "after" is handed to the link as cutAfter and "ms" as cutMs.
        QTest::newRow("32 KiB window, 3 s") << 32768 << qint64(100000) << qint64(3000);
        QTest::newRow("32 KiB window, 35 s") << 32768 << qint64(150000) << qint64(35000);
        QTest::newRow("8 KiB window, 15 s") << 8192 << qint64(100000) << qint64(15000);
        // With a window of 0, no bound on resent bytes is checked below.
        QTest::newRow("no window, 15 s") << 0 << qint64(100000) << qint64(15000);
    }
    void cut()
    {
        QFETCH(int, window);
        QFETCH(qint64, after);
        QFETCH(qint64, ms);
        Pair p;
        p.senderOptions.window = window;
        const QByteArray data = patternBytes(300000, 6);
        p.source.files = {{"f.bin", data}};
        EngineLink &link = p.make();
        link.cutAfter = after;
        link.cutMs = ms;
        QVERIFY(link.run());
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        QCOMPARE(p.folder.files[QStringLiteral("f.bin")].data, data);
        // A nonzero cutAtoB shows that the cut actually happened.
        QVERIFY(link.cutAtoB > 0);
        QVERIFY(p.sender->resentBytes() > 0);
        if (window > 0)
            QVERIFY2(p.sender->resentBytes() <= window, qPrintable(QString::number(p.sender->resentBytes())));
        // The receiver's side (B) must log at least one retry.
        QVERIFY(!eventsOf(p.link->eventsB, TransferEvent::Kind::Retry).isEmpty());
    }

    // A file of the offered name that holds the start of the offer is
    // resumed from its end, once the sender's CRC-32 of that start matches.
    void resume_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("resumed");
        const QByteArray data = patternBytes(50000, 8);
        QTest::newRow("start of the file") << data.left(20000) << true;
        // Even a one-byte prefix is resumed once its CRC-32 matches.
        QTest::newRow("one byte of it") << data.left(1) << true;
        QByteArray other = data.left(20000);
        // Flipping the low bit of the last byte keeps the length at 20000 but changes the CRC-32,
        // so the file is not resumed.
        other[19999] = char(other[19999] ^ 1);
        QTest::newRow("same length, other bytes") << other << false;
        QTest::newRow("longer than the offer") << data + "x" << false;
        // A file as long as the offer is not resumed and goes to the question instead.
        QTest::newRow("the whole file") << data << false;
        // An empty file is not resumed either, so the user is asked.
        QTest::newRow("empty") << QByteArray() << false;
    }
    void resume()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, resumed);
        Pair p;
        const QByteArray data = patternBytes(50000, 8);
        p.source.files = {{"big.iso", data}};
        p.folder.files[QStringLiteral("big.iso")].data = existing;
        QList<ExistingFile> asked;
        EngineLink &link = p.make();
        // Every question is answered with Overwrite, so rows that are not resumed replace the
        // file.
        link.answer = [&](const ExistingFile &q) {
            asked << q;
            return ExistingFileAnswer::Overwrite;
        };
        QVERIFY(link.run());
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        QCOMPARE(p.folder.files[QStringLiteral("big.iso")].data, data);
        // A resumed file never reaches the question. The other rows ask exactly once.
        QCOMPARE(asked.size(), resumed ? 0 : 1);
        QCOMPARE(p.folder.opened, QStringList{resumed ? "big.iso:resume" : "big.iso:replace"});
        const QList<TransferEvent> started = eventsOf(link.eventsB, TransferEvent::Kind::FileStarted);
        QCOMPARE(started.size(), 1);
        // The receiver starts at the existing size, for example 20000 in the first row, or at 0
        // when replacing.
        QCOMPARE(started[0].offset, resumed ? qint64(existing.size()) : qint64(0));
        // The sender read nothing before the resumed position (except for the CRC).
        const QList<TransferEvent> sent = eventsOf(link.eventsA, TransferEvent::Kind::FileStarted);
        QCOMPARE(sent[0].offset, resumed ? qint64(existing.size()) : qint64(0));
    }

    void existingFile_data()
    {
        QTest::addColumn<ExistingFileAnswer>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("inOld");
        QTest::newRow("overwrite") << ExistingFileAnswer::Overwrite << QStringList{"notes.txt"} << QByteArray("new content");
        // Keep both writes the new content as "notes (1).txt" and leaves the old file as it was.
        QTest::newRow("keep both") << ExistingFileAnswer::KeepBoth << QStringList{"notes (1).txt", "notes.txt"} << QByteArray("OLD CONTENT!");
        QTest::newRow("skip") << ExistingFileAnswer::Skip << QStringList{"notes.txt"} << QByteArray("OLD CONTENT!");
    }
    void existingFile()
    {
        QFETCH(ExistingFileAnswer, answer);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, inOld);
        Pair p;
        p.folder.files[QStringLiteral("notes.txt")].data = "OLD CONTENT!";
        p.source.files = {{"notes.txt", "new content"}, {"after.txt", "more"}};
        QList<ExistingFile> asked;
        EngineLink &link = p.make();
        link.answer = [&](const ExistingFile &q) {
            asked << q;
            return answer;
        };
        QVERIFY(link.run());
        QVERIFY(p.sender->outcome().ok);
        QCOMPARE(asked.size(), 1);
        // "OLD CONTENT!" is 12 bytes and "new content" is 11.
        QCOMPARE(asked[0].existingSize, qint64(12));
        QCOMPARE(asked[0].offeredSize, qint64(11));
        // after.txt arrives whatever the answer was. Sorting matches the sorted order of the
        // QMap's keys.
        names << "after.txt";
        names.sort();
        QCOMPARE(p.folder.files.keys(), names);
        QCOMPARE(p.folder.files[QStringLiteral("notes.txt")].data, inOld);
        QCOMPARE(p.folder.files[QStringLiteral("after.txt")].data, QByteArray("more"));
        if (answer == ExistingFileAnswer::Skip)
            QCOMPARE(p.sender->outcome().filesCompleted, 1);
    }

    // The sender answers ZCRC with the CRC-32 of the file's first bytes.
    void crcAnswer_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<quint32>("crc");
        // 0xCBF43926 is the CRC-32 of the whole nine-byte file "123456789".
        QTest::newRow("nine bytes") << 9u << 0xCBF43926u;
        // A length of 0 gives the same value as the full length of 9.
        QTest::newRow("0 asks for the whole file") << 0u << 0xCBF43926u;
        // The CRC-32 of just "1".
        QTest::newRow("one byte") << 1u << 0x83DCEFB7u;
    }
    void crcAnswer()
    {
        QFETCH(quint32, length);
        QFETCH(quint32, crc);
        FakeClock clock;
        MemorySource source;
        source.files = {{"n", "123456789"}};
        ZmodemSender sender(clock, source, ZmodemOptions());
        sender.start();
        (void)sender.takeOutput();
        sender.feed(ZmodemEncoder::hexHeader(Header::flags(ZRINIT, CANFDX | CANOVIO | CANFC32)));
        // The sender answers ZRINIT by offering its file.
        QCOMPARE(typesIn(sender.takeOutput()), QList<quint8>{ZFILE});
        // The length to check is carried in the header's position field, and the answer's CRC
        // comes back in the same field.
        sender.feed(ZmodemEncoder::hexHeader(Header::at(ZCRC, length)));
        const Headers out = headersIn(sender.takeOutput());
        QCOMPARE(out.seen.size(), 1);
        QCOMPARE(out.seen[0].type, quint8(ZCRC));
        QCOMPARE(out.seen[0].position(), crc);
    }

    // A receiver that gives a buffer size gets a ZCRCW at its end, and
    // nothing more until it answers.
    void receiverBuffer()
    {
        FakeClock clock;
        MemorySource source;
        source.files = {{"n", patternBytes(10000)}};
        ZmodemSender sender(clock, source, ZmodemOptions());
        sender.start();
        (void)sender.takeOutput();
        Header init = Header::flags(ZRINIT, CANFDX | CANOVIO | CANFC32);
        // Bytes 0 and 1 form the buffer size, low byte first, so 0x08 in byte 1 gives 0x0800,
        // which is 2048.
        init.bytes[1] = 0x08;   // 2048 bytes
        sender.feed(ZmodemEncoder::hexHeader(init));
        (void)sender.takeOutput();
        sender.feed(ZmodemEncoder::hexHeader(Header::at(ZRPOS, 0)));
        Headers out = headersIn(sender.takeOutput());
        // The 2048 bytes go out as two subpackets, with the one that fills the buffer ending in
        // ZCRCW.
        QCOMPARE(out.ends, (QList<char>{ZCRCG, ZCRCW}));
        // Nothing more is sent until the receiver acknowledges.
        QCOMPARE(sender.takeOutput(), QByteArray());
        // The ZACK at 2048 restarts the data with a new ZDATA header at that position.
        sender.feed(ZmodemEncoder::hexHeader(Header::at(ZACK, 2048)));
        out = headersIn(sender.takeOutput());
        QCOMPARE(out.seen.size(), 1);
        QCOMPARE(out.seen[0].type, quint8(ZDATA));
        QCOMPARE(out.seen[0].position(), 2048u);
    }

    // The sender's window: no more than this many bytes ahead of the last
    // acknowledgement, with a ZCRCQ every quarter of it.
    void window()
    {
        FakeClock clock;
        MemorySource source;
        source.files = {{"n", patternBytes(100000)}};
        ZmodemOptions options;
        // A window of 8192 bytes puts a ZCRCQ every 2048 bytes.
        options.window = 8192;
        ZmodemSender sender(clock, source, options);
        sender.start();
        (void)sender.takeOutput();
        sender.feed(ZmodemEncoder::hexHeader(Header::flags(ZRINIT, CANFDX | CANOVIO | CANFC32)));
        (void)sender.takeOutput();
        sender.feed(ZmodemEncoder::hexHeader(Header::at(ZRPOS, 0)));
        ZmodemDecoder decoder;
        Headers out;
        decoder.feed(sender.takeOutput(), out);
        // Eight subpackets fill the 8192-byte window, with a ZCRCQ on every second one, which is
        // each quarter.
        QCOMPARE(out.ends, (QList<char>{ZCRCG, ZCRCQ, ZCRCG, ZCRCQ, ZCRCG, ZCRCQ, ZCRCG, ZCRCQ}));
        // With the window full, the sender has nothing to send until an acknowledgement arrives.
        QVERIFY(!sender.wantsToSend());
        // Acknowledging 2048 frees a quarter, so exactly two more subpackets follow.
        sender.feed(ZmodemEncoder::hexHeader(Header::at(ZACK, 2048)));
        out.ends.clear();
        decoder.feed(sender.takeOutput(), out);
        QCOMPARE(out.ends, (QList<char>{ZCRCG, ZCRCQ}));
        // seen is not cleared and still holds only the first ZDATA, so the stream went on after
        // the ZACK without a new header.
        QCOMPARE(out.seen.size(), 1);
    }

    // Requests for data again give up only when they make no headway.
    void repeatedRequests_data()
    {
        QTest::addColumn<QList<quint32>>("positions");
        QTest::addColumn<bool>("givesUp");
        // Ten requests for byte 1024 are tolerated, while an eleventh ends the transfer.
        QTest::newRow("ten at one place") << QList<quint32>(10, 1024) << false;
        QTest::newRow("eleven at one place") << QList<quint32>(11, 1024) << true;
        QList<quint32> onwards;
        for (quint32 i = 0; i < 30; ++i)
            onwards << 1024 * (i / 3);
        QTest::newRow("thirty that move on") << onwards << false;
    }
    void repeatedRequests()
    {
        QFETCH(QList<quint32>, positions);
        QFETCH(bool, givesUp);
        FakeClock clock;
        MemorySource source;
        source.files = {{"n", patternBytes(100000)}};
        ZmodemSender sender(clock, source, ZmodemOptions());
        sender.start();
        sender.feed(ZmodemEncoder::hexHeader(Header::flags(ZRINIT, CANFDX | CANOVIO | CANFC32)));
        // Data starts from 0 before the repeated requests.
        sender.feed(ZmodemEncoder::hexHeader(Header::at(ZRPOS, 0)));
        (void)sender.takeOutput();
        for (quint32 p : positions) {
            sender.feed(ZmodemEncoder::hexHeader(Header::at(ZRPOS, p)));
            (void)sender.takeOutput(4096);
        }
        // Giving up is shown by the sender having finished.
        QCOMPARE(sender.isFinished(), givesUp);
        if (givesUp)
            QCOMPARE(sender.outcome().reason, QStringLiteral("Gave up after 10 tries: The receiver asked for byte 1024 again"));
    }

    // ZCOMMAND is never run: the receiver answers it as refused.
    void commandRefused()
    {
        FakeClock clock;
        MemoryFolder folder;
        ZmodemReceiver receiver(clock, folder, ZmodemOptions());
        receiver.start();
        QCOMPARE(typesIn(receiver.takeOutput()), QList<quint8>{ZRINIT});
        // The command text is 16 characters plus its NUL, 17 bytes in all.
        receiver.feed(binary(Header::flags(ZCOMMAND, 0)) + subpacket(QByteArray("touch /tmp/owned\0", 17), ZCRCW));
        const Headers answer = headersIn(receiver.takeOutput());
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].type, quint8(ZCOMPL));
        // A nonzero value in ZCOMPL's position field is what this test counts as the refusal
        // answer.
        QVERIFY(answer.seen[0].position() != 0);
        const QList<TransferEvent> notes = eventsOf(receiver.takeEvents(), TransferEvent::Kind::Note);
        QCOMPARE(notes.size(), 1);
        // The note quotes the command without its NUL.
        QCOMPARE(notes[0].text, QStringLiteral("Refused to run a command from the far end: touch /tmp/owned"));
        // The session still closes the usual way, with ZFIN both ways and then "OO", yet the
        // outcome keeps the refusal as its reason.
        receiver.feed(ZmodemEncoder::hexHeader(Header::at(ZFIN, 0)));
        QCOMPARE(typesIn(receiver.takeOutput()), QList<quint8>{ZFIN});
        receiver.feed("OO");
        QVERIFY(receiver.isFinished());
        QCOMPARE(receiver.outcome().reason, QStringLiteral("Refused to run a command from the far end"));
        QVERIFY(folder.files.isEmpty());
    }

    // ZSINIT: the escape request is taken, the attention string comes
    // before each request for data again.
    void sendInit()
    {
        FakeClock clock;
        MemoryFolder folder;
        ZmodemReceiver receiver(clock, folder, ZmodemOptions());
        receiver.start();
        (void)receiver.takeOutput();
        // A sender that wants every control escaped escapes its own as well.
        ZmodemEncoder escaping;
        escaping.setEscapeControls(true);
        // ZSINIT asks for every control to be escaped. Its subpacket carries the attention string,
        // the byte 0x03 ended by a NUL, sent with CRC-16.
        QByteArray init = ZmodemEncoder::hexHeader(Header::flags(ZSINIT, TESCCTL));
        escaping.subpacket(init, QByteArray("\x03\0", 2), ZCRCW, false);
        receiver.feed(init);
        const Headers ack = headersIn(receiver.takeOutput());
        QCOMPARE(ack.seen.size(), 1);
        QCOMPARE(ack.seen[0].type, quint8(ZACK));
        QCOMPARE(ack.seen[0].position(), 1u);
        QByteArray offer;
        escaping.binaryHeader(offer, Header::flags(ZFILE, ZCBIN), true);
        // The file information is the name "f", a NUL, then the size "10".
        escaping.subpacket(offer, QByteArray("f\0" "10", 5), ZCRCW, true);
        receiver.feed(offer);
        // The receiver answers the offer by asking for data.
        QCOMPARE(typesIn(receiver.takeOutput()), QList<quint8>{ZRPOS});
        // A bare control character is noise now; a damaged subpacket asks again.
        QByteArray data;
        escaping.binaryHeader(data, Header::at(ZDATA, 0), true);
        // Bare 0x01 and 0x02 bytes between frames must now be ignored.
        data += "\x01\x02";
        // This good subpacket is the only data that should be written.
        escaping.subpacket(data, "abcde", ZCRCG, true);
        // "abc", then ZDLE and 'i' as a ZCRCG end, then four 0x40 bytes as its CRC, which makes a
        // damaged subpacket.
        data += "abc\x18" "i\x40\x40\x40\x40";
        receiver.feed(data);
        const QByteArray again = receiver.takeOutput();
        // The request for data again starts with the attention byte 0x03, followed by the hex
        // ZRPOS header.
        QVERIFY(again.startsWith("\x03**\x18" "B09"));
        QCOMPARE(folder.files[QStringLiteral("f")].data, QByteArray("abcde"));
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("senderCancels");
        QTest::newRow("sender cancels") << true;
        QTest::newRow("receiver cancels") << false;
    }
    void cancel()
    {
        QFETCH(bool, senderCancels);
        Pair p;
        p.source.files = {{"big.bin", patternBytes(200000)}};
        EngineLink &link = p.make();
        link.room = 4096;
        // The cast gives both branches of the conditional one type.
        TransferEngine &canceller = senderCancels ? static_cast<TransferEngine &>(*p.sender) : *p.receiver;
        link.afterStep = [&] {
            // Cancels once, as soon as the receiver has 50000 bytes.
            if (p.receiver->progress().bytes >= 50000 && !canceller.isFinished())
                canceller.cancel();
        };
        QVERIFY(link.run());
        QCOMPARE(canceller.outcome().reason, QStringLiteral("Cancelled"));
        TransferEngine &other = senderCancels ? static_cast<TransferEngine &>(*p.receiver) : *p.sender;
        QCOMPARE(other.outcome().reason, QStringLiteral("Cancelled by the far end"));
        // The canceller's own direction ends with eight CAN and eight backspaces.
        QVERIFY((senderCancels ? link.sentAtoB : link.sentBtoA).endsWith(QByteArray(8, '\x18') + QByteArray(8, '\b')));
        const MemoryFolder::Entry &file = p.folder.files[QStringLiteral("big.bin")];
        // The partial file is kept, marked partial, and is a correct prefix of the source.
        QVERIFY(file.partial);
        QVERIFY(file.data.size() >= 50000 && file.data.size() < 200000);
        QCOMPARE(file.data, patternBytes(200000).left(file.data.size()));
    }

    void alone_data()
    {
        QTest::addColumn<bool>("sender");
        QTest::addColumn<QList<quint8>>("sent");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("reason");
        // Running alone, the receiver sends ZRINIT ten times over 100 s, and the sender sends
        // ZRQINIT four times over 40 s, each before giving up.
        QTest::newRow("receiver") << false << QList<quint8>(10, ZRINIT) << qint64(100000) << "No answer from the sender";
        QTest::newRow("sender") << true << QList<quint8>(4, ZRQINIT) << qint64(40000) << "No answer from the receiver";
    }
    void alone()
    {
        QFETCH(bool, sender);
        QFETCH(QList<quint8>, sent);
        QFETCH(qint64, ms);
        QFETCH(QString, reason);
        FakeClock clock;
        MemorySource source;
        source.files = {{"f", "x"}};
        MemoryFolder folder;
        std::unique_ptr<TransferEngine> engine;
        if (sender)
            engine = std::make_unique<ZmodemSender>(clock, source, ZmodemOptions());
        else
            engine = std::make_unique<ZmodemReceiver>(clock, folder, ZmodemOptions());
        const qint64 started = clock.nowNs();
        engine->start();
        QByteArray out = engine->takeOutput();
        while (!engine->isFinished()) {
            // Jumping straight to the engine's deadline makes every tick due, so the time that
            // passes is exactly the sum of the engine's own waits.
            clock.advanceNs(engine->deadlineNs() - clock.nowNs());
            engine->tick();
            out += engine->takeOutput();
        }
        QCOMPARE(typesIn(out), sent);
        QVERIFY(out.endsWith(QByteArray(8, '\x18') + QByteArray(8, '\b')));
        // Nanoseconds are turned into whole milliseconds.
        QCOMPARE((clock.nowNs() - started) / 1000000, ms);
        QCOMPARE(engine->outcome().reason, reason);
    }

    // The sender falls silent in the middle: the receiver asks for its
    // position ten times, ten seconds apart, then gives up.
    void senderSilentMidway()
    {
        Pair p;
        p.source.files = {{"f", patternBytes(100000)}};
        EngineLink &link = p.make();
        // Every sender byte from 30000 up to 399999 is dropped, so nothing after the first 30000
        // bytes gets through.
        for (qint64 i = 30000; i < 400000; ++i)
            link.dropAtoB << i;
        QVERIFY(link.run());
        QCOMPARE(p.receiver->outcome().reason, QStringLiteral("Gave up after 10 tries: No data from the sender"));
        QVERIFY(p.folder.files[QStringLiteral("f")].partial);
        // Exactly ten requests are made before the receiver gives up.
        QCOMPARE(p.receiver->progress().retries, 10);
    }

    void diskFull()
    {
        Pair p;
        // A capacity of 20000 bytes makes the write fail partway through the 100000-byte file.
        p.folder.capacity = 20000;
        p.source.files = {{"f.bin", patternBytes(100000)}};
        QVERIFY(p.run());
        QCOMPARE(p.receiver->outcome().reason, QStringLiteral("Cannot write f.bin: No space left on device"));
        QCOMPARE(p.sender->outcome().reason, QStringLiteral("Cancelled by the far end"));
        // The first 20000 bytes stay on disk as a partial file.
        QCOMPARE(p.folder.files[QStringLiteral("f.bin")].data, patternBytes(100000).left(20000));
        QVERIFY(p.folder.files[QStringLiteral("f.bin")].partial);
    }

    // Every frame cut at every byte gives what the whole frames give.
    void chunking()
    {
        Pair p;
        p.source.files = {{"one", patternBytes(3000, 3), 1234}, {"two", patternBytes(300, 4), 5678}};
        // The small window makes the sender's stream carry several windows' worth of subpackets.
        p.senderOptions.window = 2048;
        QVERIFY(p.run());
        // The recorded sender stream is replayed into a lone receiver whose answers go nowhere, so
        // the stream must be enough by itself.
        const QByteArray stream = p.link->sentAtoB;
        const Reception whole = receiveAll({stream});
        QVERIFY(whole.finished);
        QCOMPARE(whole.reason, QString());
        QCOMPARE(whole.files[QStringLiteral("one")].data, patternBytes(3000, 3));
        QCOMPARE(whole.files[QStringLiteral("two")].data, patternBytes(300, 4));
        // Every two-part cut, one run per cut, must match the whole stream in output, events and
        // files.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            const Reception split = receiveAll({QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut)});
            QVERIFY2(split.output == whole.output, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QVERIFY(sameEvents(split.events, whole.events));
            QCOMPARE(split.files.keys(), whole.files.keys());
            for (const QString &name : whole.files.keys())
                QCOMPARE(split.files[name].data, whole.files[name].data);
        }
        // Finally, the stream is fed one byte per piece.
        QList<QByteArrayView> bytes;
        for (qsizetype i = 0; i < stream.size(); ++i)
            bytes << QByteArrayView(stream).sliced(i, 1);
        const Reception single = receiveAll(bytes);
        QCOMPARE(single.output, whole.output);
        QVERIFY(sameEvents(single.events, whole.events));
    }
};

QTEST_GUILESS_MAIN(TestZmodem)
#include "tst_zmodem.moc"
