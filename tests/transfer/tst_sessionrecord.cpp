// The session record's forms of bytes, its JSON lines and their reader, the
// reply times, and the recorder on a fake port and a fake clock.
#include "fakeclock.h"
#include "fakeport.h"
#include "recordingportdisplay.h"
#include "scriptedprompts.h"
#include "sessionrecordfile.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"
#include "transfer/modem.h"
#include "transfer/recordfile.h"
#include "transfer/replytracker.h"
#include "transfer/sessionrecorder.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// All 256 byte values in ascending order.
QByteArray everyByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return all;
}

QByteArray lineOf(const SessionEntry &e)
{
    // A fresh WallTimeText each call, so nothing carries from one line to the next.
    WallTimeText wall;
    QByteArray line;
    appendJsonLine(line, e, wall);
    return line;
}

// Bytes of a kind the receive path sees: every value, or text lines.
QByteArray blockOf(const QByteArray &kind, int size, std::mt19937 &random)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // "mixed" gives any byte value; otherwise lowercase letters with CR LF closing every 40
        // bytes, at positions 38 and 39. The generator is passed in so successive blocks differ
        // yet repeat from run to run.
        if (kind == "mixed")
            b[i] = char(random());
        else
            b[i] = i % 40 == 39 ? '\n' : i % 40 == 38 ? '\r' : char('a' + random() % 26);
    }
    return b;
}

// The descriptor this process writes path through.
int descriptorOf(const QString &path)
{
    // The canonical path, with links resolved, is what the /proc/self/fd links name;
    // canonicalFilePath is empty for a missing file, and -1 comes back when no descriptor points
    // at the path.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target)
            return fd.fileName().toInt();
    }
    return -1;
}

// recorder is declared after port, clock and tap, and path after dir, since members are built in
// declaration order and each uses the ones before it.
struct Recording
{
    FakePort port;
    FakeClock clock;
    SessionTapPoint tap;
    SessionRecorder recorder{port, clock, tap};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("session.jsonl"));

    QStringList words()
    {
        QStringList problems;
        QStringList out;
        // Problems the reader reports follow the entries, so a test sees both in one list.
        for (const SessionEntry &e : readSessionRecord(path, &problems))
            out << entryWords(e);
        out << problems;
        return out;
    }
};

} // namespace

class TestSessionRecord : public QObject
{
    Q_OBJECT
private slots:
    void printableForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("printable");
        QTest::newRow("printable ASCII") << QByteArray("AT+CSQ? ~") << QByteArray("AT+CSQ? ~");
        // CR and LF become \x escapes in lowercase hex.
        QTest::newRow("line ends") << QByteArray("OK\r\n") << QByteArray("OK\\x0d\\x0a");
        // A backslash is itself escaped, so every backslash in the printable form starts an escape
        // and the form reads back without ambiguity.
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("a\\x5cb");
        // A quote stays as it is; escaping it is left to the JSON encoding of the line.
        QTest::newRow("quote") << QByteArray("\"") << QByteArray("\"");
        QTest::newRow("zero, DEL and high bytes") << QByteArray("\x00\x7f\xff", 3) << QByteArray("\\x00\\x7f\\xff");
    }
    void printableForm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, printable);
        QCOMPARE(printableText(bytes), printable);
        // Each printable form reads back to exactly its bytes.
        QCOMPARE(bytesFromPrintable(printable), std::optional<QByteArray>(bytes));
    }

    // Every byte value, alone and all together, comes back from "hex" and
    // from "text", through a JSON line of each kind that carries bytes.
    void everyByteValueRoundTrips()
    {
        const QByteArray all = everyByte();
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            QByteArray hex;
            appendHex(hex, one);
            // Two lowercase digits per byte, zero-padded: 10 gives "0a".
            QCOMPARE(hex, QByteArray::number(b, 16).rightJustified(2, '0'));
            QCOMPARE(bytesFromHex(hex), std::optional<QByteArray>(one));
            QCOMPARE(bytesFromPrintable(printableText(one)), std::optional<QByteArray>(one));
        }
        for (const auto kind : {SessionEntry::Kind::Tx, SessionEntry::Kind::Rx}) {
            SessionEntry e;
            e.n = 3;
            e.kind = kind;
            e.bytes = all;
            const QByteArray line = lineOf(e);
            // A line ends with the object's brace and its newline, and no byte value puts a second
            // newline inside it.
            QVERIFY(line.endsWith("}\n"));
            QCOMPARE(line.count('\n'), 1);
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            // "hex" and "text" each carry the bytes on their own; the reader also refuses a line
            // where they disagree.
            QCOMPARE(bytesFromHex(o.value("hex").toString().toLatin1()), std::optional<QByteArray>(all));
            QCOMPARE(bytesFromPrintable(o.value("text").toString().toLatin1()), std::optional<QByteArray>(all));
            SessionEntry back;
            QVERIFY(parseJsonLine(line, &back));
            QCOMPARE(back.bytes, all);
        }
    }

    // Each kind of entry reads back as it was written.
    void entriesReadBack_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("words");
        // The wall time is at UTC+1 and "s" has six decimals, which the checks below turn into
        // 12000250 us and an offset of 3600 s.
        const QByteArray head = R"({"n":7,"t":"2025-03-14T09:26:53.589793+01:00","s":12.000250,)";
        QTest::newRow("key") << head + R"("kind":"tx","source":"key","hex":"0d","text":"\\x0d"})" << "tx key 0d";
        QTest::newRow("press") << head + R"("kind":"tx","source":"press","slot":2,"name":"PWR ON","hex":"41","text":"A"})"
                               << "tx press 2 41";
        // An empty send keeps its offset; the trailing space is the empty hex in entryWords.
        QTest::newRow("file") << head + R"("kind":"tx","source":"file","file":"/tmp/a b.txt","offset":512,"hex":"","text":""})"
                              << "tx file 512 ";
        QTest::newRow("dial") << head + R"("kind":"tx","source":"dial","hex":"41","text":"A"})" << "tx dial 41";
        QTest::newRow("hang up") << head + R"("kind":"tx","source":"hangup","hex":"415448","text":"ATH"})"
                                 << "tx hangup 415448";
        QTest::newRow("script") << head + R"("kind":"tx","source":"script","file":"/home/u/boot check.lua","line":12,"hex":"0d","text":"\\x0d"})"
                                << "tx script /home/u/boot check.lua 12 0d";
        QTest::newRow("transfer") << head + R"("kind":"tx","source":"transfer","protocol":"XMODEM","hex":"06","text":"\\x06"})"
                                  << "tx transfer XMODEM 06";
        QTest::newRow("rx") << head + R"("kind":"rx","hex":"4f4b","text":"OK","reply_to":5})" << "rx 4f4b";
        QTest::newRow("event") << head + R"("kind":"event","code":4,"error":false,"text":"Change in DSR Detected"})"
                               << "event 4 Change in DSR Detected";
        // The port name holds ")\"", which would end a plain raw string, so this one uses the
        // delimiter j.
        QTest::newRow("port") << head + R"j("kind":"port","change":"opened","open":true,"port":"Com1 (/dev/pts/3)","settings":"9600,n,8,1","handshaking":0,"dtr":false,"rts":false,"break":false})j"
                              << "port opened";
        QTest::newRow("pause") << head + R"("kind":"command","step":"pause","command":"press","slot":1,"name":"","ms":200})"
                               << "command pause press 1 200";
        // A start step without "text" reads as empty text, shown after the colon.
        QTest::newRow("transfer start") << head + R"("kind":"transfer","step":"start","protocol":"ZMODEM","file":"fw v2.bin"})"
                                        << "transfer start ZMODEM fw v2.bin: ";
        QTest::newRow("transfer retry") << head + R"("kind":"transfer","step":"retry","protocol":"XMODEM","file":"a","text":"Bad CRC in block 3"})"
                                        << "transfer retry XMODEM a: Bad CRC in block 3";
        QTest::newRow("transfer end") << head + R"("kind":"transfer","step":"end","protocol":"YMODEM","file":"","text":"Cancelled"})"
                                      << "transfer end YMODEM : Cancelled";
        QTest::newRow("reply") << head + R"("kind":"reply","of":5,"reply_first_ms":7.123,"reply_end_ms":20.456})"
                               << "reply 7.123 20.456";
        // JSON null for both times reads as no reply.
        QTest::newRow("no reply") << head + R"("kind":"reply","of":5,"reply_first_ms":null,"reply_end_ms":null})"
                                  << "reply none none";
    }
    void entriesReadBack()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, words);
        SessionEntry e;
        const Result r = parseJsonLine(line, &e);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(entryWords(e), words);
        QCOMPARE(e.n, 7);
        // 12.000250 s gives 12000250 us.
        QCOMPARE(e.us, 12000250);
        // "+01:00" gives 3600 s.
        QCOMPARE(e.utcOffsetS, 3600);
        // 2025-03-14T08:26:53.589793 UTC
        QCOMPARE(e.wallUs, Q_INT64_C(1741940813589793));
        // Written again, the line is the same.
        QCOMPARE(lineOf(e), line + "\n");
    }

    void readerRefuses_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray head = R"({"n":1,"t":"2025-03-14T09:26:53.589793+01:00","s":0.5,)";
        QTest::newRow("not JSON") << QByteArray("{\"n\":1,");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("no number") << QByteArray(R"({"t":"2025-03-14T09:26:53.589793+01:00","s":0,"kind":"rx","hex":"","text":""})");
        QTest::newRow("unknown kind") << head + R"("kind":"noise"})";
        // One hex digit is not a whole byte.
        QTest::newRow("odd hex") << head + R"("kind":"rx","hex":"4","text":"@"})";
        // The bytes in "hex" and the printable "text" must agree.
        QTest::newRow("text not the bytes") << head + R"("kind":"rx","hex":"41","text":"B"})";
        // The JSON escape \r puts a real CR inside "text", which the printable form always writes
        // as \x0d.
        QTest::newRow("raw control in text") << head + "\"kind\":\"rx\",\"hex\":\"0d\",\"text\":\"\\r\"}";
        // Slots 1 and 2 are read in the rows above; 11 is refused.
        QTest::newRow("slot 11") << head + R"("kind":"tx","source":"press","slot":11,"name":"","hex":"","text":""})";
        QTest::newRow("unknown source") << head + R"("kind":"tx","source":"macro","hex":"","text":""})";
        QTest::newRow("script without line") << head + R"("kind":"tx","source":"script","file":"a.lua","hex":"","text":""})";
        // Script line numbers must be whole and positive: 0 and 2.5 are both refused.
        QTest::newRow("script line 0") << head + R"("kind":"tx","source":"script","file":"a.lua","line":0,"hex":"","text":""})";
        QTest::newRow("script line 2.5") << head + R"("kind":"tx","source":"script","file":"a.lua","line":2.5,"hex":"","text":""})";
        QTest::newRow("script without file") << head + R"("kind":"tx","source":"script","line":3,"hex":"","text":""})";
        QTest::newRow("transfer without protocol") << head + R"("kind":"tx","source":"transfer","hex":"","text":""})";
        QTest::newRow("transfer protocol a number") << head + R"("kind":"tx","source":"transfer","protocol":1,"hex":"","text":""})";
        QTest::newRow("transfer step unknown") << head + R"("kind":"transfer","step":"pause","protocol":"ZMODEM","file":""})";
        // A transfer step needs a file name, even one as empty as in the rows above.
        QTest::newRow("transfer without file") << head + R"("kind":"transfer","step":"end","protocol":"ZMODEM"})";
        QTest::newRow("transfer step without protocol") << head + R"("kind":"transfer","step":"start","file":""})";
        // The wall time needs a date, and the date a real day.
        QTest::newRow("no wall time") << QByteArray(R"({"n":1,"t":"09:26","s":0,"kind":"rx","hex":"","text":""})");
        QTest::newRow("day 32") << QByteArray(R"({"n":1,"t":"2025-03-32T09:26:53.589793+01:00","s":0,"kind":"rx","hex":"","text":""})");
        QTest::newRow("negative time") << QByteArray(R"({"n":1,"t":"2025-03-14T09:26:53.589793+01:00","s":-1,"kind":"rx","hex":"","text":""})");
        // A euro sign lies beyond Latin-1 and is refused in a name.
        QTest::newRow("name beyond 8 bits") << head + R"("kind":"command","step":"end","command":"press","slot":1,"name":"\u20ac"})";
    }
    void readerRefuses()
    {
        QFETCH(QByteArray, line);
        SessionEntry e;
        const Result r = parseJsonLine(line, &e);
        QVERIFY(!r);
        QVERIFY(!r.error().isEmpty());
    }

    // Scripts of sends (s), bindings (b), reads (r) and looks at the clock
    // (d), each at a time in microseconds; the replies each step gives.
    void replyTimes_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("replies");
        // The reply closes 50000 us after the last read: 20000 plus 50000 gives 70000, and 69999
        // reports nothing.
        QTest::newRow("two reads, then the gap")
            << QStringList{"s0", "b0", "r7000", "r20000", "d69999", "d70000"} << QStringList{"d70000 7000 20000"};
        // 57000 is 50000 after 7000, so that read ends the reply and is not part of it.
        QTest::newRow("a read after the gap is not part of it")
            << QStringList{"s0", "b0", "r7000", "r57000"} << QStringList{"r57000 7000 7000"};
        // 56999 is 49999 after 7000, inside the gap; the reply then closes at 56999 plus 50000.
        QTest::newRow("a read just inside the gap is")
            << QStringList{"s0", "b0", "r7000", "r56999", "d106999"} << QStringList{"d106999 7000 56999"};
        // A new send closes the open reply at once.
        QTest::newRow("the next send cuts it") << QStringList{"s0", "b0", "r3000", "s10000"}
                                               << QStringList{"s10000 3000 3000"};
        // Ten seconds after the send with no reads, the reply is reported as none.
        QTest::newRow("no reply within ten seconds")
            << QStringList{"s0", "b0", "d9999999", "d10000000"} << QStringList{"d10000000 none"};
        // The read at 100000 is more than 50000 before the binding at 300000, so the reply is
        // whole when it is bound.
        QTest::newRow("reply ended before the entry was made")
            << QStringList{"s0", "r100000", "b300000"} << QStringList{"b300000 100000 100000"};
        // The read at 280000 falls within 50000 us of the binding at 300000, so the reply stays
        // open, takes the read at 310000 too and closes at 360000.
        QTest::newRow("reply begun in the closing pause")
            << QStringList{"s0", "r280000", "b300000", "r310000", "d360000"} << QStringList{"d360000 280000 310000"};
        // No send is bound to an entry, so no reply is reported.
        QTest::newRow("nothing waits, nothing told") << QStringList{"s0", "r1000", "d100000", "s200000"}
                                                     << QStringList{};
        // The read at 5 comes before any send and is not counted; times count from the send, so
        // the read at 20 after the send at 10 gives 10 and 10.
        QTest::newRow("read before any send") << QStringList{"r5", "s10", "b10", "r20", "d50020"}
                                              << QStringList{"d50020 10 10"};
    }
    void replyTimes()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, replies);
        ReplyTracker tracker;
        QStringList got;
        for (const QString &step : script) {
            // The number after the letter is the time in microseconds.
            const qint64 at = step.mid(1).toLongLong();
            std::optional<ReplyTracker::Reply> r;
            qint64 partOf = 0;
            switch (step.at(0).toLatin1()) {
            case 's': r = tracker.sent(at); break;
            // Every binding names entry 9, which the check below expects back.
            case 'b': r = tracker.bind(9, at); break;
            case 'r': r = tracker.received(at, &partOf); break;
            case 'd': r = tracker.due(at); break;
            }
            if (r) {
                QCOMPARE(r->of, 9);
                // A negative first time means no reply came.
                got << (r->firstUs < 0 ? step + " none" : QStringLiteral("%1 %2 %3").arg(step).arg(r->firstUs).arg(r->endUs));
            }
        }
        QCOMPARE(got, replies);
    }

    // Typed keys and their reply on the fake clock: entries in order, times
    // exact, and the wall time moving with the monotonic time.
    void recorderStampsEveryEntry()
    {
        Recording f;
        QVERIFY(f.dir.isValid());
        QVERIFY(f.recorder.start(f.path));
        QVERIFY(f.tap.attached());
        QVERIFY(f.port.setPortOpen(true));
        // 1500 ns is 1.5 us; the record keeps whole microseconds, so both sends show at 1.
        f.clock.advanceNs(1500);
        f.tap->sent("A", SendCause::key());
        f.tap->sent("\r", SendCause::key());
        // The reads land at 7124.5 and 20457.5 us, recorded as 7124 and 20457.
        f.clock.advanceNs(7123000);
        f.tap->received("OK");
        f.clock.advanceNs(13333000);
        f.tap->received("\r\n");
        f.clock.advanceNs(49999000);
        // 49999 us after the last read is just short of the 50000 us gap, so this check writes
        // nothing; the one 1 us later writes the reply.
        f.recorder.checkReplies();
        f.clock.advanceNs(1000);
        f.recorder.checkReplies();
        f.tap->lineEvent(4, QStringLiteral("Change in DSR Detected"), false);
        QVERIFY(f.port.setSettings(QStringLiteral("19200,E,7,1")));
        // The two settings differ only in the case of the parity letter, and the record shows a
        // single settings entry, read back below as "19200,e,7,1".
        QVERIFY(f.port.setSettings(QStringLiteral("19200,e,7,1")));
        QVERIFY(f.port.setPortOpen(false));
        f.recorder.stop();
        QVERIFY(!f.tap.attached());

        QCOMPARE(f.words(), (QStringList{"port recording", "port opened", "tx key 41", "tx key 0d", "rx 4f4b", "rx 0d0a",
                                         "reply 7.123 20.456", "event 4 Change in DSR Detected", "port settings",
                                         "port closed"}));
        QStringList problems;
        const QList<SessionEntry> entries = readSessionRecord(f.path, &problems);
        // Expected microseconds per entry from the fake clock steps above; the reply and every
        // later entry share 70457.
        const QList<qint64> us{0, 0, 1, 1, 7124, 20457, 70457, 70457, 70457, 70457};
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].n, i + 1);
            QCOMPARE(entries[i].us, us[i]);
            QCOMPARE(entries[i].wallUs - entries[0].wallUs, us[i]);
        }
        // The first rx answers entry 4, the Enter, the later of the two sends, and the reply entry
        // names it too, its times counted from that send: 7123 and 20456 us.
        QCOMPARE(entries[4].replyTo, 4);
        QCOMPARE(entries[6].of, 4);
        QCOMPARE(entries[8].port.settings, QStringLiteral("19200,e,7,1"));
        // The line itself: local time with microseconds and its UTC offset.
        const QByteArray first = readFile(f.path).split('\n').first();
        static const QRegularExpression wall(
            QStringLiteral(R"("t":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d","s":0\.000000,)"));
        QVERIFY2(wall.match(QString::fromLatin1(first)).hasMatch(), first.constData());
        // The history holds the entries with the reply filled in on the Enter.
        const SessionEntry *enter = f.recorder.history().find(4);
        // The history's copy of the Enter carries the reply times as well.
        QVERIFY(enter && enter->replyKnown);
        QCOMPARE(enter->replyFirstUs, 7123);
        QCOMPARE(enter->replyEndUs, 20456);
    }

    // A record that can no longer be written: one report, the recording
    // stops, the writers' reports go nowhere, what was written stays.
    void recordThatCannotBeWrittenStops_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << true << QStringLiteral("No space left on device");
        QTest::newRow("folder removed") << false << QStringLiteral("the file or its folder has been removed");
    }
    void recordThatCannotBeWrittenStops()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        Recording f;
        const QString folder = f.dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(folder));
        f.path = folder + QStringLiteral("/session.jsonl");
        QSignalSpy failed(&f.recorder, &SessionRecorder::failed);
        QSignalSpy changed(&f.recorder, &SessionRecorder::recordingChanged);
        QVERIFY(f.recorder.start(f.path));
        f.tap->received("before");
        // sync makes "before" reach the file before the file is broken.
        f.recorder.sync();
        const QByteArray before = readFile(f.path);
        if (fullDisk) {
            // /dev/full opens but fails every write with ENOSPC; placed over the record's
            // descriptor, it makes the next write fail as a full disk would.
            const int full = ::open("/dev/full", O_WRONLY);
            QVERIFY(full >= 0);
            const int fd = descriptorOf(f.path);
            QVERIFY(fd >= 0);
            QVERIFY(::dup2(full, fd) == fd);
            ::close(full);
        } else {
            QVERIFY(QDir(folder).removeRecursively());
        }
        // This read cannot be written; after it the recording is expected to stop, and the further
        // read and send must give no second report.
        f.tap->received("after");
        f.recorder.sync();
        f.tap->received("more");
        f.tap->sent("x", SendCause::key());
        f.recorder.sync();
        QVERIFY(!f.recorder.recording());
        QVERIFY(!f.tap.attached());
        // Lets queued signal deliveries reach the spies before they are counted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), 1);
        const QString message = failed.first().first().toString();
        QVERIFY2(message.contains(reason) && message.contains(f.path), qPrintable(message));
        // One change for the start and one for the stop the failure caused.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().first().toBool(), false);
        // In the full-disk row the synced file held the "before" entry as its last line.
        if (fullDisk)
            QVERIFY(before.endsWith("\"text\":\"before\"}\n"));
        // A new recording starts as usual.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(f.recorder.start(f.path));
        f.tap->received("again");
        f.recorder.stop();
        // "again" in hex is the last entry of the new record.
        QVERIFY(f.words().endsWith(QStringLiteral("rx 616761696e")));
    }

    // Send File names its file and where each chunk starts; Dial and Hang Up
    // their commands, and Hang Up's DTR pulse and close show as port changes.
    void transfersGiveTheirCause()
    {
        Recording f;
        ScriptedPrompts prompts;
        RecordingPortDisplay display(f.port, prompts);
        LineTraffic traffic(f.port, f.tap);
        FileSender sender(traffic, f.clock, prompts);
        Modem modem(traffic, f.clock, prompts, display);
        // i * 7 wraps through byte values, so the chunks carry line ends and zero bytes.
        QByteArray content(1300, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        const QString file = f.dir.filePath(QStringLiteral("data.txt"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
        out.close();
        QVERIFY(f.port.setPortOpen(true));
        QVERIFY(f.recorder.start(f.path));
        // The prompts answer the file dialog with this file and the dial prompt with 555.
        prompts.files << file;
        sender.sendFile();
        prompts.inputs << QStringLiteral("555");
        modem.dial();
        modem.hangUp();
        f.recorder.stop();

        QStringList problems;
        QStringList words;
        QByteArray sent;
        for (const SessionEntry &e : readSessionRecord(f.path, &problems)) {
            if (e.kind == SessionEntry::Kind::Tx && e.cause.source == SendSource::File) {
                QCOMPARE(e.cause.file, file);
                // Each chunk's offset is where the chunks before it end, so together they cover
                // the file with no gap.
                QCOMPARE(e.cause.offset, sent.size());
                sent += e.bytes;
                words << QStringLiteral("tx file %1 %2").arg(e.cause.offset).arg(e.bytes.size());
            } else {
                words << entryWords(e);
            }
        }
        QVERIFY(problems.isEmpty());
        QCOMPARE(sent, content);
        // 1300 bytes go as chunks of 512, 512 and 276; the dial line is "ATDT555" with CR LF, Hang
        // Up sends "ATH" and then two DTR changes and a close appear.
        QCOMPARE(words, (QStringList{"port recording", "tx file 0 512", "tx file 512 512", "tx file 1024 276",
                                     "tx dial 415444543535350d0a", "tx hangup 415448", "port dtr", "port dtr",
                                     "port closed"}));
    }

    // The record file's thread encodes what the recorder stamps: the file is
    // byte for byte what encoding each entry at once gives, whatever the
    // sizes of the reads, sends between them, batches far past a flush, and
    // wall times crossing seconds; stop() writes everything still queued.
    void threadedRecordEqualsDirectEncoding_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sendEvery");   // a send before every n-th read, 0 for none
        QTest::addColumn<int>("stepUs");      // the clock between reads
        // 3000 reads of one byte each, 7 us apart.
        QTest::newRow("one byte reads") << QByteArray("mixed") << 3000 << 1 << 0 << 7;
        QTest::newRow("small mixed reads and sends") << QByteArray("mixed") << 2000 << 13 << 3 << 333;
        // 400 reads 250000 us apart span 100 s, so the wall times cross many seconds.
        QTest::newRow("text reads across seconds") << QByteArray("text") << 400 << 1000 << 0 << 250000;
        // 96 reads of 64 KiB, 6 MiB in all.
        QTest::newRow("reads far past a batch") << QByteArray("mixed") << 96 << 65536 << 0 << 1000;
        QTest::newRow("large text reads and sends") << QByteArray("text") << 64 << 131072 << 2 << 3;
    }
    void threadedRecordEqualsDirectEncoding()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, reads);
        QFETCH(int, size);
        QFETCH(int, sendEvery);
        QFETCH(int, stepUs);
        Recording f;
        // Seeded with the block size, so each row has its own fixed sequence.
        std::mt19937 random(size);
        // The clock moves on before start, so the record's times must count from the start and not
        // from the clock's zero.
        f.clock.advanceNs(123456789);
        QVERIFY(f.recorder.start(f.path));
        const qint64 startUs = f.clock.nowUs();
        QList<SessionEntry> made;
        // Mirrors each entry the recorder should make, with its time since the start.
        const auto make = [&](SessionEntry::Kind k, const QByteArray &bytes) {
            SessionEntry e;
            e.kind = k;
            e.us = f.clock.nowUs() - startUs;
            e.bytes = bytes;
            made.append(e);
        };
        for (int i = 0; i < reads; ++i) {
            // i is 0 on the first pass, so with sends on, a send comes before the first read.
            if (sendEvery > 0 && i % sendEvery == 0) {
                const QByteArray command = "AT+" + QByteArray::number(i);
                f.tap->sent(command, SendCause::key());
                make(SessionEntry::Kind::Tx, command);
            }
            f.clock.advanceNs(qint64(stepUs) * 1000);
            const QByteArray block = blockOf(kind, size, random);
            f.tap->received(block);
            make(SessionEntry::Kind::Rx, block);
        }
        f.recorder.stop();

        const QByteArray file = readFile(f.path);
        // The first line is the recorder's own recording entry; its wall time is the base for all
        // the others.
        const qsizetype firstEnd = file.indexOf('\n') + 1;
        SessionEntry first;
        QVERIFY(parseJsonLine(file.left(firstEnd), &first));
        QByteArray expected = file.left(firstEnd);
        WallTimeText wall;
        for (qsizetype i = 0; i < made.size(); ++i) {
            SessionEntry &e = made[i];
            // The recording entry is number 1, so the mirrored entries are numbered from 2.
            e.n = i + 2;
            e.wallUs = first.wallUs + e.us;
            // The UTC offset is taken at each entry's own wall time, since it may differ across a
            // change of local time.
            e.utcOffsetS = wall.offsetAt(e.wallUs);
            appendJsonLine(expected, e, wall);
        }
        QCOMPARE(file.size(), expected.size());
        // QVERIFY rather than QCOMPARE, so megabytes of differing content are not printed; the
        // sizes were compared first.
        QVERIFY(file == expected);
        // The history's newest entry is the last one made.
        QCOMPARE(f.recorder.history().at(f.recorder.history().size() - 1).n, made.size() + 1);
    }

    // A short block read into a large buffer is kept at its own size: the
    // history holds 20,000 entries, and each would otherwise keep the whole
    // buffer (16 KB a read) allocated. A block that fills its buffer is
    // shared as it is.
    void keptEntriesHoldOnlyTheirBytes()
    {
        Recording f;
        QVERIFY(f.dir.isValid());
        QVERIFY(f.recorder.start(f.path));
        QVERIFY(f.port.setPortOpen(true));
        QByteArray reply;
        // 65536 bytes reserved but only 100 used: a short read in a large buffer.
        reply.reserve(65536);
        reply.append(QByteArray(100, 'r'));
        QByteArray full(65536, 'f');
        f.tap->received(reply);
        f.tap->received(full);
        f.tap->sent(reply, SendCause::key());
        const SessionHistory &h = f.recorder.history();
        // The history also holds the recording and port entries that come before these three.
        QVERIFY(h.size() >= 3);
        const SessionEntry &rx = h.at(h.size() - 3);
        const SessionEntry &shared = h.at(h.size() - 2);
        const SessionEntry &tx = h.at(h.size() - 1);
        QCOMPARE(rx.bytes, reply);
        QCOMPARE(tx.bytes, reply);
        // The received and the sent copies are cut to their size rather than holding the 64 KiB
        // buffer.
        QVERIFY2(rx.bytes.capacity() < 1024, qPrintable(QString::number(rx.bytes.capacity())));
        QVERIFY2(tx.bytes.capacity() < 1024, qPrintable(QString::number(tx.bytes.capacity())));
        // A block that fills its buffer is kept by sharing, with the same data pointer.
        QCOMPARE(shared.bytes.constData(), full.constData());
        f.recorder.stop();
    }

    // A record file on a full disk: the failure is kept, the entries queued
    // are let go, and later entries are dropped at once.
    void recordFileOnAFullDiskLetsItsQueueGo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.jsonl"));
        RecordFile file;
        QVERIFY(file.open(path, "{}\n"));
        const int full = ::open("/dev/full", O_WRONLY);
        QVERIFY(full >= 0);
        const int fd = descriptorOf(path);
        QVERIFY(fd >= 0);
        // The "{}\n" first line was written by open(); from here on, every write fails.
        QVERIFY(::dup2(full, fd) == fd);
        ::close(full);
        const auto batch = [](qint64 from) {
            std::vector<SessionEntry> entries(100);
            for (SessionEntry &e : entries) {
                e.n = from++;
                e.kind = SessionEntry::Kind::Rx;
                e.bytes = QByteArray(4096, 'x');
            }
            return entries;
        };
        // 2000 entries of 4096 bytes, over 8 MB, all of which the failure lets go.
        for (int i = 0; i < 20; ++i)
            file.write(batch(100 * i));
        file.sync();
        // sync waits for the writer; the failure is kept as its message.
        QCOMPARE(file.failure(), QStringLiteral("No space left on device"));
        QCOMPARE(file.queuedBytes(), 0);
        // Once failed, a write is dropped at once, with no sync needed.
        file.write(batch(5000));
        QCOMPARE(file.queuedBytes(), 0);
        file.close();
        // Only the first line, written before the failure, is in the file.
        QCOMPARE(readFile(path), QByteArray("{}\n"));
    }

    // Stopping a recording whose disk is full: the usual message once, the
    // recording ends, and a new one starts as usual.
    void stopOnAFullDiskReportsOnce()
    {
        Recording f;
        QSignalSpy failed(&f.recorder, &SessionRecorder::failed);
        QVERIFY(f.recorder.start(f.path));
        const int full = ::open("/dev/full", O_WRONLY);
        QVERIFY(full >= 0);
        const int fd = descriptorOf(f.path);
        QVERIFY(fd >= 0);
        QVERIFY(::dup2(full, fd) == fd);
        ::close(full);
        // 200 reads of 8192 bytes, about 1.6 MB, queued before the stop.
        for (int i = 0; i < 200; ++i)
            f.tap->received(QByteArray(8192, char(i)));
        f.recorder.stop();
        QVERIFY(!f.recorder.recording());
        QVERIFY(!f.tap.attached());
        QCoreApplication::processEvents();
        // A failure found during the stop still gives a single report.
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("No space left on device")));
        QVERIFY(f.recorder.start(f.path));
        f.tap->received("again");
        f.recorder.stop();
        QVERIFY(f.words().endsWith(QStringLiteral("rx 616761696e")));
    }

    void recordThatCannotBeOpenedIsRefused()
    {
        Recording f;
        // The folder does not exist, so the file cannot be created.
        const Result r = f.recorder.start(f.dir.filePath(QStringLiteral("no/such/folder/x.jsonl")));
        QVERIFY(!r);
        // The refusal names the path.
        QVERIFY(r.error().contains(QStringLiteral("no/such/folder/x.jsonl")));
        QVERIFY(!f.recorder.recording());
        // A refused start leaves the tap free.
        QVERIFY(!f.tap.attached());
    }
};

QTEST_GUILESS_MAIN(TestSessionRecord)
#include "tst_sessionrecord.moc"
