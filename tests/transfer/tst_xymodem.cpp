// XMODEM and YMODEM: the blocks on the wire, our sender against our
// receiver over a line in memory with faults, the answers to scripted
// frames, and frames cut at every byte.
#include "enginelink.h"
#include "fakeclock.h"
#include "memoryfiles.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"

#include <QtTest>

using Kind = XymodemOptions::Kind;
Q_DECLARE_METATYPE(XymodemOptions::Kind)

namespace {

// The checksum flag matters only on the receiving side. Pair gives the sender options(kind) and
// passes the flag to the receiver alone.
XymodemOptions options(Kind kind, bool checksum = false)
{
    XymodemOptions o;
    o.kind = kind;
    o.checksum = checksum;
    return o;
}

// The YMODEM kinds carry the name in block 0, so received files keep the sender's names. XMODEM
// files take the name the receiver was given.
bool isBatch(Kind kind)
{
    return kind == Kind::Ymodem || kind == Kind::YmodemG;
}

// A sender and a receiver of one kind on a line in memory.
struct Pair
{
    FakeClock clock;
    MemorySource source;
    MemoryFolder folder;
    XymodemOptions senderOptions;
    XymodemOptions receiverOptions;
    // run() creates the engines and the link and keeps them, so tests can read outcomes and the
    // link's records afterwards. Tests that need faults or callbacks build their own link over
    // replaced engines.
    std::unique_ptr<XymodemSender> sender;
    std::unique_ptr<XymodemReceiver> receiver;
    std::unique_ptr<EngineLink> link;

    // The receiver alone gets the checksum flag, because the sender follows whatever the receiver
    // asks for.
    explicit Pair(Kind kind, bool checksum = false) : senderOptions(options(kind)), receiverOptions(options(kind, checksum)) {}

    // A piece of 0 leaves the link's own delivery. roundTrip passes 1 and 7 to cut the line into
    // pieces of that many bytes. Tests require the returned value of link->run() to be true.
    bool run(int piece = 0)
    {
        sender = std::make_unique<XymodemSender>(clock, source, senderOptions);
        receiver = std::make_unique<XymodemReceiver>(clock, folder, receiverOptions, QStringLiteral("received.bin"));
        link = std::make_unique<EngineLink>(clock, *sender, *receiver);
        link->piece = piece;
        return link->run();
    }
};

// What a fresh receiver does with the given sender's bytes.
struct Reception
{
    // Every byte the receiver wrote, from start() on.
    QByteArray output;
    QList<TransferEvent> events;
    QMap<QString, MemoryFolder::Entry> files;
    bool finished = false;
    QString reason;
};

// Feeds the pieces in order to a fresh receiver that writes x.bin, and answers any question with
// KeepBoth. Output is taken again after the answer, since answering can write the held reply.
// Events, files, state and reason are read once, at the end.
Reception receiveAll(Kind kind, const QList<QByteArrayView> &pieces)
{
    FakeClock clock;
    MemoryFolder folder;
    XymodemReceiver receiver(clock, folder, options(kind), QStringLiteral("x.bin"));
    receiver.start();
    Reception r;
    r.output = receiver.takeOutput();
    for (QByteArrayView p : pieces) {
        receiver.feed(p);
        r.output += receiver.takeOutput();
        if (receiver.question())
            receiver.answer(ExistingFileAnswer::KeepBoth);
        r.output += receiver.takeOutput();
    }
    r.events = receiver.takeEvents();
    r.files = folder.files;
    r.finished = receiver.isFinished();
    r.reason = receiver.outcome().reason;
    return r;
}

// Compares the events field by field, in order; lists of different lengths count as different at
// once.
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

class TestXymodem : public QObject
{
    Q_OBJECT
private slots:
    // The sender's first block for a one-byte file "A", answering the
    // receiver's start request.
    void firstBlock_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("expected");
        // 127 SUB bytes fill the 128-byte block after "A".
        const QByteArray pad(127, '\x1a');
        QTest::newRow("XMODEM, CRC-16") << Kind::Xmodem << QByteArray("C")
                                        << QByteArray("\x01\x01\xfe" "A") + pad + QByteArray("\xf2\xdd");
        // A NAK start asks for the 8-bit checksum: 65 + 127 × 26 = 3367, whose low byte is 39,
        // which is 0x27.
        QTest::newRow("XMODEM, checksum") << Kind::Xmodem << QByteArray("\x15")
                                          << QByteArray("\x01\x01\xfe" "A") + pad + QByteArray("\x27");
        // XMODEM-1K still uses a 128-byte block for a one-byte file.
        QTest::newRow("XMODEM-1K, short file in a 128-byte block") << Kind::Xmodem1K << QByteArray("C")
                                                                   << QByteArray("\x01\x01\xfe" "A") + pad + QByteArray("\xf2\xdd");
        // Bytes before the 'C', an ACK among them, are ignored while the sender waits for a start
        // request.
        QTest::newRow("XMODEM, garbage before the start") << Kind::Xmodem << QByteArray("xyz\x06" "C")
                                                          << QByteArray("\x01\x01\xfe" "A") + pad + QByteArray("\xf2\xdd");
    }
    void firstBlock()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, expected);
        FakeClock clock;
        MemorySource source;
        source.files = {{"a.txt", "A"}};
        XymodemSender sender(clock, source, options(kind));
        sender.start();
        // Nothing is sent before the receiver's start request.
        QCOMPARE(sender.takeOutput(), QByteArray());
        sender.feed(start);
        QCOMPARE(sender.takeOutput(), expected);
        // ACK: the file is done, so EOT follows.
        sender.feed("\x06");
        QCOMPARE(sender.takeOutput(), QByteArray("\x04"));
        sender.feed("\x06");
        // The second ACK, which answers the EOT, finishes the sender.
        QVERIFY(sender.isFinished());
        QVERIFY(sender.outcome().ok);
    }

    // YMODEM's block 0: name, NUL, size, octal time and mode, serial 0 and
    // the files left, NUL-padded to 128 bytes.
    void blockZero()
    {
        FakeClock clock;
        MemorySource source;
        // The fields are name, data, modification time 0 and mode 0100644.
        source.files = {{"a.txt", "hello", 0, 0100644}};
        XymodemSender sender(clock, source, options(Kind::Ymodem));
        sender.start();
        sender.feed("C");
        // 21 bytes: "a.txt" and its NUL make 6, then "5 0 100644 0 1" and its NUL make 15.
        QByteArray data("a.txt\0" "5 0 100644 0 1\0", 21);
        data.append(128 - data.size(), '\0');
        QCOMPARE(sender.takeOutput(), QByteArray("\x01\x00\xff", 3) + data + QByteArray("\x0c\x75"));
        // ACK, then the request for the data.
        sender.feed("\x06" "C");
        // After block 0's ACK and a new 'C', block 1 follows: 3 header bytes, 128 data bytes and 2
        // CRC bytes, 133 in all.
        const QByteArray block1 = sender.takeOutput();
        QCOMPARE(block1.left(8), QByteArray("\x01\x01\xfe" "hello"));
        QCOMPARE(block1.size(), 133);
    }

    void blockSizes_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("blocks");
        // 1100 bytes take nine 128-byte blocks: the first eight carry 1024 bytes and the ninth the
        // last 76.
        QTest::newRow("XMODEM sends 128") << Kind::Xmodem << QByteArray("C") << 1100 << QList<int>{128, 128, 128, 128, 128, 128, 128, 128, 128};
        // 2100 − 2048 = 52 bytes are left after two 1K blocks; since 52 ≤ 896, they go in a
        // 128-byte block.
        QTest::newRow("1K, then 128 for the last 896 or less") << Kind::Xmodem1K << QByteArray("C") << 2100
                                                             << QList<int>{1024, 1024, 128};
        // 1000 > 896, so a single padded 1K block carries the whole file.
        QTest::newRow("1K for more than 896 left") << Kind::Xmodem1K << QByteArray("C") << 1000 << QList<int>{1024};
        // A NAK start asks for the checksum, and XMODEM-1K then uses 128-byte blocks only, so 300
        // bytes take three.
        QTest::newRow("1K asked with NAK sends 128") << Kind::Xmodem1K << QByteArray("\x15") << 300 << QList<int>{128, 128, 128};
        // 3000 − 2048 = 952 > 896, so YMODEM's third block is 1K as well.
        QTest::newRow("YMODEM") << Kind::Ymodem << QByteArray("C") << 3000 << QList<int>{1024, 1024, 1024};
    }
    void blockSizes()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, start);
        QFETCH(int, size);
        QFETCH(QList<int>, blocks);
        FakeClock clock;
        MemorySource source;
        source.files = {{"f", patternBytes(size)}};
        XymodemSender sender(clock, source, options(kind));
        sender.start();
        sender.feed(start);
        // For YMODEM the first output is block 0. ACK and 'C' then lead to block 1, so the count
        // below starts at block 1.
        if (isBatch(kind)) {
            (void)sender.takeOutput();
            sender.feed("\x06" "C");
        }
        QList<int> seen;
        // Twenty rounds are more than any row needs; the EOT ends the loop early.
        for (int i = 0; i < 20; ++i) {
            const QByteArray out = sender.takeOutput();
            if (out == "\x04")
                break;
            QVERIFY(out.startsWith('\x01') || out.startsWith('\x02'));
            // STX starts a 1K block and SOH a 128-byte one.
            seen << (out[0] == '\x02' ? 1024 : 128);
            // Block numbers run 1, 2, 3 and so on, each followed by 255 minus itself.
            QCOMPARE(quint8(out[1]), quint8(seen.size()));
            QCOMPARE(quint8(out[2]), quint8(255 - seen.size()));
            sender.feed("\x06");
        }
        QCOMPARE(seen, blocks);
    }

    // Our sender against our receiver: the file arrives whole, byte for
    // byte, however the line cuts the bytes.
    void roundTrip_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("checksum");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        // The sizes sit at zero and on each side of 128 and 1024.
        const QList<int> sizes = {0, 1, 127, 128, 129, 1023, 1024, 1025, 5000};
        const QList<std::tuple<const char *, Kind, bool>> kinds = {
            {"XMODEM checksum", Kind::Xmodem, true}, {"XMODEM CRC", Kind::Xmodem, false},
            {"XMODEM-1K", Kind::Xmodem1K, false}, {"YMODEM", Kind::Ymodem, false}, {"YMODEM-G", Kind::YmodemG, false}};
        for (const auto &[name, kind, checksum] : kinds) {
            for (int size : sizes) {
                for (int piece : {0, 1, 7}) {
                    // Sizes above 1025 run only with whole delivery, which keeps the table at 5 ×
                    // (8 × 3 + 1) = 125 rows.
                    if (piece && size > 1025)
                        continue;
                    QTest::addRow("%s, %d bytes, pieces of %d", name, size, piece) << kind << checksum << size << piece;
                }
            }
        }
    }
    void roundTrip()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, checksum);
        QFETCH(int, size);
        QFETCH(int, piece);
        Pair p(kind, checksum);
        // The size is also the seed, so each size carries different bytes.
        const QByteArray data = patternBytes(size, quint32(size));
        p.source.files = {{"data.bin", data, 1700000000, 0100640}};
        QVERIFY(p.run(piece));
        QVERIFY2(p.sender->outcome().ok, qPrintable(p.sender->outcome().reason));
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        QCOMPARE(p.receiver->outcome().filesCompleted, 1);
        // XMODEM carries no name, so its file takes the receiver's name, received.bin.
        const QString name = isBatch(kind) ? QStringLiteral("data.bin") : QStringLiteral("received.bin");
        QVERIFY(p.folder.files.contains(name));
        const MemoryFolder::Entry &file = p.folder.files[name];
        if (isBatch(kind)) {
            // YMODEM keeps size and date.
            QCOMPARE(file.data, data);
            QCOMPARE(file.modified, qint64(1700000000));
        } else {
            // XMODEM keeps the padding of the last block: SUB bytes, less than a block.
            QCOMPARE(file.data.left(size), data);
            const QByteArray padding = file.data.mid(size);
            QCOMPARE(padding, QByteArray(padding.size(), '\x1a'));
            QVERIFY(padding.size() < (kind == Kind::Xmodem1K ? 1024 : 128));
        }
        // A line without faults costs neither side a retry.
        QCOMPARE(p.receiver->progress().retries, 0);
        QCOMPARE(p.sender->progress().retries, 0);
    }

    // XMODEM with the size given by the user drops the padding.
    void knownSize()
    {
        Pair p(Kind::Xmodem1K);
        const QByteArray data = patternBytes(1500);
        p.source.files = {{"f", data}};
        // Only the receiver is told the size; the sender pads its last block as usual.
        p.receiverOptions.knownSize = 1500;
        QVERIFY(p.run());
        QCOMPARE(p.folder.files[QStringLiteral("received.bin")].data, data);
    }

    void batch_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("YMODEM") << Kind::Ymodem;
        QTest::newRow("YMODEM-G") << Kind::YmodemG;
    }
    void batch()
    {
        QFETCH(Kind, kind);
        Pair p(kind);
        // Three files: one of several blocks, one byte under a non-ASCII name, and an empty one,
        // each with its own time.
        p.source.files = {{"first file.txt", patternBytes(3000, 1), 1600000000},
                          {"Grüße, ünïcødé.dat", patternBytes(1, 2), 1600000001},
                          {"empty", QByteArray(), 1600000002}};
        QVERIFY(p.run());
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        QCOMPARE(p.receiver->outcome().filesCompleted, 3);
        QCOMPARE(p.sender->outcome().filesCompleted, 3);
        // QMap keeps its keys sorted, and uppercase 'G' sorts before 'e' and 'f'.
        QCOMPARE(p.folder.files.keys(), (QStringList{QStringLiteral("Grüße, ünïcødé.dat"), QStringLiteral("empty"),
                                                     QStringLiteral("first file.txt")}));
        QCOMPARE(p.folder.files[QStringLiteral("first file.txt")].data, patternBytes(3000, 1));
        QCOMPARE(p.folder.files[QStringLiteral("Grüße, ünïcødé.dat")].data, patternBytes(1, 2));
        QCOMPARE(p.folder.files[QStringLiteral("empty")].data, QByteArray());
        QCOMPARE(p.folder.files[QStringLiteral("empty")].modified, qint64(1600000002));
        // eventsB holds the receiver's events. The first file ends at offset 3000 and is marked
        // complete.
        const QList<TransferEvent> ended = eventsOf(p.link->eventsB, TransferEvent::Kind::FileEnded);
        QCOMPARE(ended.size(), 3);
        QCOMPARE(ended[0].offset, qint64(3000));
        QVERIFY(ended[0].complete);
    }

    // Names from the far end are reduced to plain names in the folder.
    void hostileNames_data()
    {
        // Each name is rewritten rather than refused, so the folder's refusedNames stays empty.
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QString>("written");
        QTest::newRow("parent folder") << QByteArray("../x") << "x";
        QTest::newRow("absolute path") << QByteArray("/etc/x") << "x";
        QTest::newRow("control character") << QByteArray("a\x01" "b") << "a_b";
        QTest::newRow("DOS path") << QByteArray("C:\\boot\\x.ini") << "x.ini";
        QTest::newRow("only dots") << QByteArray("..") << "unnamed";
        QTest::newRow("hidden file") << QByteArray(".profile") << "_profile";
    }
    void hostileNames()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QString, written);
        Pair p(Kind::Ymodem);
        p.source.files = {{offered, "payload"}};
        QVERIFY(p.run());
        QVERIFY(p.receiver->outcome().ok);
        QCOMPARE(p.folder.files.keys(), QStringList{written});
        QCOMPARE(p.folder.refusedNames, QStringList());
    }

    // Faults on the line are repaired: a damaged or lost byte costs a
    // retry, never the file.
    void faults_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<qint64>("at");
        for (auto [name, kind] : {std::pair{"XMODEM", Kind::Xmodem}, std::pair{"XMODEM-1K", Kind::Xmodem1K},
                                  std::pair{"YMODEM", Kind::Ymodem}}) {
            // With 133-byte frames, offset 300 lies in the third frame's data, 133 is the second
            // frame's start byte and 134 its block number, and 10 is inside the first frame.
            QTest::addRow("%s, damaged data", name) << kind << "flip" << qint64(300);
            QTest::addRow("%s, lost data byte", name) << kind << "drop" << qint64(300);
            QTest::addRow("%s, damaged block number", name) << kind << "flip" << qint64(134);
            QTest::addRow("%s, damaged block start", name) << kind << "flip" << qint64(133);
            QTest::addRow("%s, damaged first block", name) << kind << "flip" << qint64(10);
            // The answer faults count bytes on the receiver's side, so byte 0 is its first start
            // request.
            QTest::addRow("%s, lost answer", name) << kind << "dropAnswer" << qint64(2);
            QTest::addRow("%s, damaged answer", name) << kind << "flipAnswer" << qint64(3);
            // The receiver asks again: a start request costs no retry.
            QTest::addRow("%s, lost start request", name) << kind << "dropAnswer" << qint64(0);
        }
    }
    void faults()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, fault);
        QFETCH(qint64, at);
        Pair p(kind);
        const QByteArray data = patternBytes(4000, 9);
        p.source.files = {{"f.bin", data}};
        // The size is given so that the XMODEM file comes out exact and can be compared with data.
        p.receiverOptions.knownSize = 4000;
        p.sender = nullptr;
        p.sender = std::make_unique<XymodemSender>(p.clock, p.source, p.senderOptions);
        p.receiver = std::make_unique<XymodemReceiver>(p.clock, p.folder, p.receiverOptions, QStringLiteral("received.bin"));
        // The link is built here instead of through run(), so the fault can be set before it runs.
        EngineLink link(p.clock, *p.sender, *p.receiver);
        if (fault == "flip")
            link.flipAtoB << at;
        else if (fault == "drop")
            link.dropAtoB << at;
        else if (fault == "flipAnswer")
            link.flipBtoA << at;
        else
            link.dropBtoA << at;
        QVERIFY(link.run());
        QVERIFY2(p.sender->outcome().ok, qPrintable(p.sender->outcome().reason));
        QVERIFY2(p.receiver->outcome().ok, qPrintable(p.receiver->outcome().reason));
        const QString name = isBatch(kind) ? QStringLiteral("f.bin") : QStringLiteral("received.bin");
        QCOMPARE(p.folder.files[name].data, data);
        // Every fault except a lost start request must cost at least one retry on one side.
        QCOMPARE(p.sender->progress().retries + p.receiver->progress().retries >= 1, at != 0 || fault != "dropAnswer");
    }

    // One damaged byte in a YMODEM-G stream ends the transfer: it has no
    // way to ask again.
    void streamDamage()
    {
        Pair p(Kind::YmodemG);
        p.source.files = {{"f.bin", patternBytes(5000)}};
        p.sender = std::make_unique<XymodemSender>(p.clock, p.source, p.senderOptions);
        p.receiver = std::make_unique<XymodemReceiver>(p.clock, p.folder, p.receiverOptions);
        EngineLink link(p.clock, *p.sender, *p.receiver);
        // One byte flipped at offset 2000 of the sender's stream, partway through the data.
        link.flipAtoB << 2000;
        QVERIFY(link.run());
        QVERIFY(!p.receiver->outcome().ok);
        QVERIFY(p.receiver->outcome().reason.contains(QStringLiteral("YMODEM-G")));
        QCOMPARE(p.sender->outcome().reason, QStringLiteral("Cancelled by the far end"));
        // The receiver's last bytes are five CAN.
        QVERIFY(link.sentBtoA.endsWith(QByteArray(5, '\x18')));
        // What arrived before the damage is kept and marked partial.
        QVERIFY(p.folder.files[QStringLiteral("f.bin")].partial);
    }

    void existingFile_data()
    {
        QTest::addColumn<ExistingFileAnswer>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("inOld");
        QTest::addColumn<bool>("newFile");
        // Overwrite replaces the old data, KeepBoth adds notes (1).txt next to it, and Skip leaves
        // the old file and writes nothing new.
        QTest::newRow("overwrite") << ExistingFileAnswer::Overwrite << QStringList{"notes.txt"} << QByteArray("new content") << false;
        QTest::newRow("keep both") << ExistingFileAnswer::KeepBoth << QStringList{"notes (1).txt", "notes.txt"} << QByteArray("old")
                                   << true;
        QTest::newRow("skip") << ExistingFileAnswer::Skip << QStringList{"notes.txt"} << QByteArray("old") << false;
    }
    void existingFile()
    {
        QFETCH(ExistingFileAnswer, answer);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, inOld);
        QFETCH(bool, newFile);
        Pair p(Kind::Ymodem);
        p.folder.files[QStringLiteral("notes.txt")].data = "old";
        p.source.files = {{"notes.txt", "new content"}};
        QList<ExistingFile> asked;
        p.sender = std::make_unique<XymodemSender>(p.clock, p.source, p.senderOptions);
        p.receiver = std::make_unique<XymodemReceiver>(p.clock, p.folder, p.receiverOptions);
        EngineLink link(p.clock, *p.sender, *p.receiver);
        // The link calls this for each question and passes the returned answer to the receiver.
        link.answer = [&](const ExistingFile &q) {
            asked << q;
            return answer;
        };
        QVERIFY(link.run());
        QVERIFY(p.sender->outcome().ok);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].name, QStringLiteral("notes.txt"));
        // existingSize is the 3 bytes of "old", and offeredSize the 11 bytes of "new content".
        QCOMPARE(asked[0].existingSize, qint64(3));
        QCOMPARE(asked[0].offeredSize, qint64(11));
        QCOMPARE(p.folder.files.keys(), names);
        QCOMPARE(p.folder.files[QStringLiteral("notes.txt")].data, inOld);
        if (newFile)
            QCOMPARE(p.folder.files[QStringLiteral("notes (1).txt")].data, QByteArray("new content"));
    }

    // A link where the name is a symbolic link is never written through,
    // and no question is asked about it.
    void linkInPlace()
    {
        Pair p(Kind::Ymodem);
        // The folder treats "target" as a symbolic link, so the receiver writes "target (1)"
        // without asking.
        p.folder.links << QStringLiteral("target");
        p.source.files = {{"target", "data"}};
        QVERIFY(p.run());
        QCOMPARE(p.link->questions, 0);
        QCOMPARE(p.folder.opened, QStringList{"target (1):new"});
        QCOMPARE(p.folder.files[QStringLiteral("target (1)")].data, QByteArray("data"));
    }

    void cancel_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("senderCancels");
        for (auto [name, kind] : {std::pair{"XMODEM", Kind::Xmodem}, std::pair{"YMODEM", Kind::Ymodem},
                                  std::pair{"YMODEM-G", Kind::YmodemG}}) {
            QTest::addRow("%s, sender cancels", name) << kind << true;
            QTest::addRow("%s, receiver cancels", name) << kind << false;
        }
    }
    void cancel()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, senderCancels);
        Pair p(kind);
        p.source.files = {{"big.bin", patternBytes(50000)}};
        p.sender = std::make_unique<XymodemSender>(p.clock, p.source, p.senderOptions);
        p.receiver = std::make_unique<XymodemReceiver>(p.clock, p.folder, p.receiverOptions, QStringLiteral("big.bin"));
        EngineLink link(p.clock, *p.sender, *p.receiver);
        link.room = 2048;
        // The cast gives both branches of ?: the same base type, TransferEngine&.
        TransferEngine &canceller = senderCancels ? static_cast<TransferEngine &>(*p.sender) : *p.receiver;
        // Checked after each step of the link. The cancel fires once the receiver holds 10000
        // bytes, and not again after the canceller has finished.
        link.afterStep = [&] {
            if (p.receiver->progress().bytes >= 10000 && !canceller.isFinished())
                canceller.cancel();
        };
        QVERIFY(link.run());
        // The side that cancels ends with "Cancelled", and the other side with "Cancelled by the
        // far end".
        QCOMPARE(canceller.outcome().reason, QStringLiteral("Cancelled"));
        TransferEngine &other = senderCancels ? static_cast<TransferEngine &>(*p.receiver) : *p.sender;
        QCOMPARE(other.outcome().reason, QStringLiteral("Cancelled by the far end"));
        // The cancelling side's last bytes on the line are five CAN.
        QVERIFY((senderCancels ? link.sentAtoB : link.sentBtoA).endsWith("\x18\x18\x18\x18\x18"));
        // What arrived is kept, with its length.
        const MemoryFolder::Entry &file = p.folder.files[QStringLiteral("big.bin")];
        QVERIFY(file.partial);
        // The file holds at least the 10000 bytes seen at the cancel, less than all 50000, and is
        // a prefix of the source.
        QVERIFY(file.data.size() >= 10000 && file.data.size() < 50000);
        QCOMPARE(file.data, patternBytes(50000).left(file.data.size()));
    }

    // A receiver with no sender asks with 'C' three times, every 3 s, then
    // falls back to NAK, and gives up after a minute.
    void receiverAlone()
    {
        FakeClock clock;
        MemoryFolder folder;
        XymodemReceiver receiver(clock, folder, options(Kind::Xmodem), QStringLiteral("x"));
        receiver.start();
        QByteArray sent = receiver.takeOutput();
        const qint64 started = clock.nowNs();
        while (!receiver.isFinished()) {
            // The clock jumps straight to each deadline, so the loop runs one tick per deadline
            // the receiver sets.
            clock.advanceNs(receiver.deadlineNs() - clock.nowNs());
            receiver.tick();
            sent += receiver.takeOutput();
        }
        // Three 'C' and then seventeen NAK make twenty requests; five CAN follow when the minute
        // is up.
        QCOMPARE(sent, QByteArray("CCC") + QByteArray(17, '\x15') + QByteArray(5, '\x18'));
        QCOMPARE((clock.nowNs() - started) / 1000000, qint64(60000));
        QCOMPARE(receiver.outcome().reason, QStringLiteral("No answer from the sender"));
    }

    void senderAlone()
    {
        FakeClock clock;
        MemorySource source;
        source.files = {{"f", "x"}};
        XymodemSender sender(clock, source, options(Kind::Xmodem));
        sender.start();
        const qint64 started = clock.nowNs();
        // One jump to the sender's first deadline is enough: with no start request it gives up at
        // 60 s in a single tick.
        clock.advanceNs(sender.deadlineNs() - clock.nowNs());
        sender.tick();
        QVERIFY(sender.isFinished());
        QCOMPARE((clock.nowNs() - started) / 1000000, qint64(60000));
        QCOMPARE(sender.outcome().reason, QStringLiteral("No start from the receiver"));
    }

    // The far end falls silent in the middle: each side asks again ten
    // times, ten seconds apart, then gives up and says why.
    void silentMidway_data()
    {
        QTest::addColumn<bool>("receiverGoesSilent");
        QTest::newRow("receiver stops answering") << true;
        QTest::newRow("sender stops sending") << false;
    }
    void silentMidway()
    {
        QFETCH(bool, receiverGoesSilent);
        Pair p(Kind::Xmodem);
        p.source.files = {{"f", patternBytes(10000)}};
        p.sender = std::make_unique<XymodemSender>(p.clock, p.source, p.senderOptions);
        p.receiver = std::make_unique<XymodemReceiver>(p.clock, p.folder, p.receiverOptions, QStringLiteral("f"));
        EngineLink link(p.clock, *p.sender, *p.receiver);
        // Everything after the fourth block (or its answer) is lost.
        for (qint64 i = 0; i < 100000; ++i)
            (receiverGoesSilent ? link.dropBtoA : link.dropAtoB) << (receiverGoesSilent ? 5 + i : 4 * 133 + i);
        // The receiver's first five bytes are 'C' and four ACKs, so dropping from index 5 loses
        // the ACK of block 5. On the sender's side, 4 × 133 = 532 bytes are four full blocks, so
        // dropping from there loses block 5 and everything after it.
        const qint64 started = p.clock.nowNs();
        QVERIFY(link.run());
        TransferEngine &waiting = receiverGoesSilent ? static_cast<TransferEngine &>(*p.sender) : *p.receiver;
        QVERIFY(!waiting.outcome().ok);
        // Block 5 is the first block whose ACK never arrives.
        QCOMPARE(waiting.outcome().reason, receiverGoesSilent ? QStringLiteral("Block 5 failed 10 times")
                                                              : QStringLiteral("Gave up after 10 tries: No block from the sender"));
        QCOMPARE(waiting.progress().retries, 10);
        // Ten tries ten seconds apart take at least 100 s on the clock.
        QVERIFY((p.clock.nowNs() - started) / 1000000 >= 100000);
    }

    // Scripted frames: what the receiver answers.
    void receiverAnswers_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QByteArray>("file");
        const QByteArray pad(127, '\x1a');
        // Block 1 holds "A" and 127 SUB bytes, followed by its CRC.
        const QByteArray block1 = QByteArray("\x01\x01\xfe" "A") + pad + QByteArray("\xf2\xdd");
        // The expected answers are 'C', an ACK for the block, a NAK for the first EOT and an ACK
        // for the second.
        QTest::newRow("block, EOT refused once, EOT") << block1 + "\x04\x04" << QByteArray("C\x06\x15\x06")
                                                      << QByteArray("A") + pad;
        // The repeated block 1 is acknowledged again, but its data is written only once.
        QTest::newRow("block sent twice is taken once") << block1 + block1 + "\x04\x04" << QByteArray("C\x06\x06\x15\x06")
                                                        << QByteArray("A") + pad;
        // With no block, the first EOT is still refused, and the file is left empty.
        QTest::newRow("empty file") << QByteArray("\x04\x04") << QByteArray("C\x15\x06") << QByteArray();
        QByteArray block3 = block1;
        // Block 3 comes straight after block 1, with its complement 0xfc = 255 − 3.
        block3[1] = 3;
        block3[2] = char(0xfc);
        QTest::newRow("block out of sequence cancels") << block1 + block3 << QByteArray("C\x06\x18\x18\x18\x18\x18")
                                                       << QByteArray("A") + pad;
        // Two CAN in a row end the receive with no reply after the ACK.
        QTest::newRow("two CAN end it") << block1 + "\x18\x18" << QByteArray("C\x06") << QByteArray("A") + pad;
    }
    void receiverAnswers()
    {
        QFETCH(QByteArray, frames);
        QFETCH(QByteArray, answers);
        QFETCH(QByteArray, file);
        const Reception whole = receiveAll(Kind::Xmodem, {frames});
        QCOMPARE(whole.output, answers);
        QCOMPARE(whole.files[QStringLiteral("x.bin")].data, file);
        QVERIFY(whole.finished);
    }

    // Every frame cut at every byte gives what the whole frames give.
    void chunking_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("XMODEM-1K") << Kind::Xmodem1K;
        QTest::newRow("YMODEM") << Kind::Ymodem;
        QTest::newRow("YMODEM-G") << Kind::YmodemG;
    }
    void chunking()
    {
        QFETCH(Kind, kind);
        // The sender's side of a whole transfer, as it went on the line.
        Pair p(kind);
        p.source.files = {{"one", patternBytes(1100, 3), 1234}, {"two", patternBytes(200, 4), 5678}};
        QVERIFY(p.run());
        // sentAtoB is what the sender put on the line during the paired run.
        const QByteArray stream = p.link->sentAtoB;
        const Reception whole = receiveAll(kind, {stream});
        QVERIFY(whole.finished);
        QCOMPARE(whole.reason, QString());
        // A fresh receiver fed the whole stream in one piece answers with exactly the bytes the
        // paired receiver sent, so the stream can be replayed without a sender.
        QCOMPARE(whole.output, p.link->sentBtoA);
        // Each cut splits the stream into two pieces; the output, events and file contents must
        // all match the single-piece run.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            const Reception split = receiveAll(kind, {QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut)});
            QVERIFY2(split.output == whole.output, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QVERIFY(sameEvents(split.events, whole.events));
            QCOMPARE(split.files.keys(), whole.files.keys());
            for (const QString &name : whole.files.keys())
                QCOMPARE(split.files[name].data, whole.files[name].data);
        }
        // And one byte at a time.
        QList<QByteArrayView> bytes;
        // Then every byte is fed as a piece of its own.
        for (qsizetype i = 0; i < stream.size(); ++i)
            bytes << QByteArrayView(stream).sliced(i, 1);
        const Reception single = receiveAll(kind, bytes);
        QCOMPARE(single.output, whole.output);
        QVERIFY(sameEvents(single.events, whole.events));
    }

    // A full disk ends the transfer, cancels the sender and keeps what fit.
    void diskFull()
    {
        Pair p(Kind::Ymodem);
        // The folder takes 3000 bytes in all.
        p.folder.capacity = 3000;
        p.source.files = {{"f.bin", patternBytes(10000)}};
        QVERIFY(p.run());
        QCOMPARE(p.receiver->outcome().reason, QStringLiteral("Cannot write f.bin: No space left on device"));
        QCOMPARE(p.sender->outcome().reason, QStringLiteral("Cancelled by the far end"));
        QVERIFY(p.link->sentBtoA.endsWith("\x18\x18\x18\x18\x18"));
        // What fit is kept: the first 3000 bytes, marked partial.
        QCOMPARE(p.folder.files[QStringLiteral("f.bin")].data, patternBytes(10000).left(3000));
        QVERIFY(p.folder.files[QStringLiteral("f.bin")].partial);
    }

    // A file that cannot be read ends the send and cancels the receiver.
    void readError()
    {
        Pair p(Kind::Xmodem);
        p.source.files = {{"f.bin", patternBytes(2000)}};
        // File 0 fails to read from offset 1000 on.
        p.source.failingFile = 0;
        p.source.failFrom = 1000;
        QVERIFY(p.run());
        QCOMPARE(p.sender->outcome().reason, QStringLiteral("Cannot read f.bin: Input/output error"));
        QCOMPARE(p.receiver->outcome().reason, QStringLiteral("Cancelled by the far end"));
        // The receiver keeps the partial file under the name it was given.
        QVERIFY(p.folder.files[QStringLiteral("received.bin")].partial);
    }
};

QTEST_GUILESS_MAIN(TestXymodem)
#include "tst_xymodem.moc"
