// A recorded session read back as the device's side of its exchanges, and
// played: each answer at its recorded time after the bytes it answered,
// however the program's bytes are cut into reads.
#include "transfer/replayplayer.h"
#include "transfer/replayrecord.h"

#include <QtTest>

namespace {

// An entry line of a record, with the fields every entry has.
QByteArray entry(int n, const char *s, const QByteArray &rest)
{
    // "s" is spliced in without quotes, so the reader sees a JSON number; "t" is the same wall
    // time on every line, so only "s" carries the timing these tests check.
    return "{\"n\":" + QByteArray::number(n) + ",\"t\":\"2026-12-13T15:54:37.000000+00:00\",\"s\":" + s + ","
           + rest + "}\n";
}

QByteArray tx(int n, const char *s, const char *hex)
{
    // A key press sent by the program; "text" is left empty even when "hex" is not, and the rows
    // below still read, so the replay reader takes the bytes from "hex".
    return entry(n, s, QByteArray("\"kind\":\"tx\",\"source\":\"key\",\"hex\":\"") + hex + "\",\"text\":\"\"");
}

QByteArray rx(int n, const char *s, const char *hex)
{
    // No "reply_to" is given; the rows below show exchanges formed from the order and times of tx
    // and rx lines without it.
    return entry(n, s, QByteArray("\"kind\":\"rx\",\"hex\":\"") + hex + "\",\"text\":\"\"");
}

QByteArray recording(int n)
{
    // The entry that opens a recording at "s" 0; a second one later in a file starts the count of
    // seconds again, as the "two recordings" row shows.
    return entry(n, "0.000000",
                 "\"kind\":\"port\",\"change\":\"recording\",\"open\":true,\"port\":\"Com1 (/dev/pts/3)\","
                 "\"settings\":\"9600,n,8,1\",\"handshaking\":0,\"dtr\":true,\"rts\":true,\"break\":false");
}

// The exchanges in a few words: "sent@line: after=answer ..." with the
// bytes as hex, exchanges separated by " | ".
QString words(const QList<ReplayExchange> &exchanges)
{
    // Builds e.g. "410d@2: 50000=4f4b 54000=0d0a": the sent bytes, the line of the first send,
    // then each reply's delay in microseconds and its bytes.
    QStringList out;
    for (const ReplayExchange &e : exchanges) {
        QStringList replies;
        for (const ReplayReply &r : e.replies)
            replies << QStringLiteral("%1=%2").arg(r.afterUs).arg(QString::fromLatin1(r.bytes.toHex()));
        out << QStringLiteral("%1@%2: %3").arg(QString::fromLatin1(e.sent.toHex())).arg(e.line).arg(replies.join(' '));
    }
    return out.join(QStringLiteral(" | "));
}

// A record the reader refuses gives no exchanges, so a player built from it has nothing to play.
QList<ReplayExchange> read(const QByteArray &record)
{
    QList<ReplayExchange> out;
    const Result r = readReplayRecord(record, &out);
    return r ? out : QList<ReplayExchange>{};
}

// A login: CR wakes the device, "u\r" gets a password prompt, "p\r" the
// shell prompt.
QByteArray loginRecord()
{
    // Traced: "hi" at 0.5 s comes before any send and becomes an exchange with nothing sent,
    // played at 0; the CR at 1.0 s is answered 20000 us later, "u\r" at 2.0 s in two parts at
    // 10000 and 30000 us, "p\r" at 3.0 s after 300000 us.
    return recording(1) + rx(2, "0.500000", "6869") +                              // "hi" before anything is sent
           tx(3, "1.000000", "0d") + rx(4, "1.020000", "6c3a20") +                  // CR -> "l: "
           tx(5, "2.000000", "750d") + rx(6, "2.010000", "75") + rx(7, "2.030000", "0d0a503a20") + // "u\r"
           tx(8, "3.000000", "700d") + rx(9, "3.300000", "3e20");                   // "p\r" -> "> "
}

} // namespace

class TestReplayRecord : public QObject
{
    Q_OBJECT
private slots:
    void readsTheExchanges_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("expected");

        // Two sends with nothing received between them make one exchange, named by the first
        // send's line (2); the delays count from the last send at 1.1 s, so 1.15 s gives 50000 and
        // 1.154 s gives 54000, and the "reply" entry adds nothing.
        QTest::newRow("a typed command and its answer")
            << recording(1) + tx(2, "1.000000", "41") + tx(3, "1.100000", "0d") + rx(4, "1.150000", "4f4b")
                   + rx(5, "1.154000", "0d0a")
                   + entry(6, "1.204000", "\"kind\":\"reply\",\"of\":3,\"reply_first_ms\":50.000,\"reply_end_ms\":54.000")
            << "410d@2: 50000=4f4b 54000=0d0a";
        // Bytes received before anything is sent are played at the start, at delay 0, not at their
        // recorded 0.5 s.
        QTest::newRow("the device talks first") << loginRecord()
                                                << "@2: 0=6869 | 0d@3: 20000=6c3a20 | 750d@5: 10000=75 30000=0d0a503a20 "
                                                   "| 700d@8: 300000=3e20";
        // A reply between two sends closes an exchange: 1.001 s minus 1.0 s gives 1000 us, 1.502 s
        // minus 1.5 s gives 2000 us.
        QTest::newRow("an echo after each key")
            << tx(1, "1.000000", "41") + rx(2, "1.001000", "41") + tx(3, "1.500000", "54") + rx(4, "1.502000", "54")
            << "41@1: 1000=41 | 54@3: 2000=54";
        QTest::newRow("every kind of entry")
            << recording(1)
                   + entry(2, "0.100000", "\"kind\":\"event\",\"code\":4,\"error\":false,\"text\":\"Change in DSR Detected\"")
                   + entry(3, "0.200000", "\"kind\":\"command\",\"step\":\"start\",\"command\":\"press\",\"slot\":1,\"name\":\"PWR\"")
                   + entry(4, "0.200100", "\"kind\":\"tx\",\"source\":\"press\",\"slot\":1,\"name\":\"PWR\",\"hex\":\"50\",\"text\":\"P\"")
                   + entry(5, "0.300000", "\"kind\":\"command\",\"step\":\"end\",\"command\":\"press\",\"slot\":1,\"name\":\"PWR\"")
                   + entry(6, "0.400000", "\"kind\":\"tx\",\"source\":\"script\",\"file\":\"/s/boot.lua\",\"line\":7,\"hex\":\"51\",\"text\":\"Q\"")
                   + rx(7, "0.450000", "4f")
                   + entry(8, "0.500000", "\"kind\":\"transfer\",\"protocol\":\"zmodem\",\"step\":\"start\",\"file\":\"a.bin\"")
                   + entry(9, "0.600000", "\"kind\":\"tx\",\"source\":\"zmodem\",\"hex\":\"2a2a\",\"text\":\"**\"")
                   + entry(10, "0.700000", "\"kind\":\"rx\",\"hex\":\"06\",\"text\":\"\\\\x06\",\"reply_to\":9,\"future\":[1,{}]")
                   + entry(11, "0.800000", "\"kind\":\"note\",\"text\":\"a kind not known today\"")
                   + entry(12, "0.900000", "\"kind\":\"port\",\"change\":\"closed\",\"open\":false,\"port\":\"Com1\",\"settings\":\"9600,n,8,1\",\"handshaking\":0,\"dtr\":false,\"rts\":false,\"break\":false")
            << "5051@4: 50000=4f | 2a2a@9: 100000=06";
        // The second recording entry starts a new time base: the rx at 0.2 s after it has no send
        // before it and plays at 0 like first words; 44 at 1.0 s and its reply at 1.004 s give
        // 4000.
        QTest::newRow("two recordings in one file")
            << recording(1) + tx(2, "5.000000", "41") + rx(3, "5.100000", "42") + recording(4) + rx(5, "0.200000", "43")
                   + tx(6, "1.000000", "44") + rx(7, "1.004000", "45")
            << "41@2: 100000=42 | @5: 0=43 | 44@6: 4000=45";
        QTest::newRow("CR LF line ends and blank lines")
            << QByteArray(tx(1, "1.000000", "41").replace('\n', "\r\n") + "\n   \n" + rx(3, "1.250000", "42").chopped(1))
            << "41@1: 250000=42";
        // A send of no bytes forms no exchange, and "s" written as "2.5" reads like "2.500000";
        // 2.5 s minus 2.0 s gives 500000.
        QTest::newRow("an empty write") << tx(1, "1.000000", "") + tx(2, "2.000000", "41") + rx(3, "2.5", "42")
                                        << "41@2: 500000=42";
        // An empty record reads without error into no exchanges.
        QTest::newRow("nothing") << QByteArray() << "";
    }

    void readsTheExchanges()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, expected);
        QList<ReplayExchange> exchanges;
        const Result r = readReplayRecord(record, &exchanges);
        // On failure the reader's own message is printed with the test's failure.
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(words(exchanges), expected);
    }

    void aDamagedRecordNamesTheLine_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("error");
        const QByteArray good = tx(1, "1.000000", "41");
        // The third line stops mid-object; only the start of the message is fixed, since the JSON
        // parser's wording follows the colon.
        QTest::newRow("cut short") << good + good + QByteArray("{\"n\":3,\"kind\":\"rx\"") << "line 3: not JSON: ";
        QTest::newRow("not an object") << good + "[1, 2]\n" << "line 2: not a JSON object";
        QTest::newRow("no kind") << QByteArray("{\"n\":1,\"s\":0.5}\n") << "line 1: \"kind\" is not a text";
        // Here there is no "s" and no "hex" either, yet the error names "kind", so the kind is
        // checked before the time and the bytes.
        QTest::newRow("a kind that is a number") << good + "{\"kind\":7}\n" << "line 2: \"kind\" is not a text";
        QTest::newRow("hex that is not hex") << good + "{\"kind\":\"rx\",\"s\":1,\"hex\":\"4g\"}\n"
                                             << "line 2: \"hex\" is not pairs of hex digits";
        QTest::newRow("an odd number of digits") << QByteArray("{\"kind\":\"tx\",\"s\":1,\"hex\":\"abc\"}\n")
                                                 << "line 1: \"hex\" is not pairs of hex digits";
        // A tx without "hex" is refused rather than read as an empty send, unlike an empty "hex"
        // string.
        QTest::newRow("no bytes") << QByteArray("{\"kind\":\"tx\",\"s\":1}\n") << "line 1: \"hex\" is not a text";
        QTest::newRow("no time") << QByteArray("\n{\"kind\":\"tx\",\"hex\":\"41\"}\n")
                                 << "line 2: \"s\" is not a time in seconds";
        // Negative seconds and seconds given as a JSON string both get the same message.
        QTest::newRow("a time before the start") << QByteArray("{\"kind\":\"rx\",\"hex\":\"41\",\"s\":-1}\n")
                                                 << "line 1: \"s\" is not a time in seconds";
        QTest::newRow("a time as text") << QByteArray("{\"kind\":\"rx\",\"hex\":\"41\",\"s\":\"1.0\"}\n")
                                        << "line 1: \"s\" is not a time in seconds";
    }

    void aDamagedRecordNamesTheLine()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, error);
        QList<ReplayExchange> exchanges;
        const Result r = readReplayRecord(record, &exchanges);
        QVERIFY(!r.ok());
        // Only the prefix is compared, so detail added after it does not matter.
        QVERIFY2(r.error().startsWith(error), qPrintable(r.error()));
    }

    // The device answers at the recorded times after the last byte it
    // waited for; its first words come at the start.
    void answersAtTheRecordedTimes()
    {
        ReplayPlayer player(read(loginRecord()));
        // Time starts at 1000 us, so the first words are due at once, at 1000.
        player.start(1000);
        QCOMPARE(player.nextDueUs(), qint64(1000));
        QCOMPARE(player.takeDue(1000), QByteArray("hi"));
        // -1 means nothing is scheduled: the player now waits for the CR it expects.
        QCOMPARE(player.nextDueUs(), qint64(-1));

        player.received("\r", 50000);
        // The CR arrives at 50000 and its answer was recorded 20000 us after it, so 70000.
        QCOMPARE(player.nextDueUs(), qint64(70000));
        // One microsecond early gives nothing.
        QCOMPARE(player.takeDue(69999), QByteArray());
        QCOMPARE(player.takeDue(70000), QByteArray("l: "));

        // Half of "u\r" schedules nothing, and awaited() still gives the whole request rather than
        // what remains of it.
        player.received("u", 100000);
        QCOMPARE(player.nextDueUs(), qint64(-1));
        QCOMPARE(player.awaited(), QByteArray("u\r"));
        player.received("\r", 200000);
        // Both parts count from the CR at 200000: 10000 and 30000 us later.
        QCOMPARE(player.takeDue(210000), QByteArray("u"));
        QCOMPARE(player.takeDue(230000), QByteArray("\r\nP: "));
        // Every byte received was awaited, so none were passed over.
        QVERIFY(player.takePassedOver().isEmpty());
    }

    // However the program's bytes are cut into reads, the same answer
    // comes, in order.
    void everyCutGivesTheSameAnswer()
    {
        const QByteArray sent = "\ru\rp\r";
        const QByteArray answer = "hil: u\r\nP: > ";
        // cut runs from 0 to the full length, so an empty first read and an empty second read are
        // both tried.
        for (qsizetype cut = 0; cut <= sent.size(); ++cut) {
            ReplayPlayer player(read(loginRecord()));
            player.start(0);
            player.received(QByteArrayView(sent).first(cut), 10);
            player.received(QByteArrayView(sent).sliced(cut), 20);
            // The last answer is due 300000 us after the read at 20, well before 10000000, so the
            // whole login answer, first words included, has come.
            QCOMPARE(player.takeDue(10000000), answer);
        }
        ReplayPlayer player(read(loginRecord()));
        player.start(0);
        QByteArray got;
        // One byte per second, taking what is due just before the next: the longest delay, 300000
        // us, fits inside each second, so the answer comes out whole and in order.
        for (qsizetype i = 0; i < sent.size(); ++i) {
            player.received(sent.mid(i, 1), qint64(i) * 1000000);
            got += player.takeDue(qint64(i) * 1000000 + 999999);
        }
        QCOMPARE(got, answer);
    }

    // Bytes ahead of the ones awaited are passed over; an answer waits for
    // the one before it.
    void strayBytesAndAnswersInOrder()
    {
        ReplayPlayer player(read(loginRecord()));
        player.start(0);
        (void)player.takeDue(0);
        // The first words were already taken at 0; "xy" arrives ahead of the CR the player waits
        // for and is set aside, while the CR still matches and its answer falls due at 1000 plus
        // 20000.
        player.received("xy\r", 1000);
        QCOMPARE(player.takePassedOver(), QByteArray("xy"));
        // The next request comes before the first answer has gone: its own
        // answer (10 ms) would come first, but waits.
        player.received("u\r", 2000);
        // The "u" part, due at 12000 on its own, is held until "l: " goes at 21000 and leaves with
        // it.
        QCOMPARE(player.nextDueUs(), qint64(21000));
        QCOMPARE(player.takeDue(21000), QByteArray("l: u"));
        // The later part keeps its own time, 2000 plus 30000.
        QCOMPARE(player.takeDue(32000), QByteArray("\r\nP: "));
    }

    // After the last exchange it starts again, without the first words.
    void startsAgainAfterTheLast()
    {
        ReplayPlayer player(read(loginRecord()));
        player.start(0);
        // All three requests come in one read at 0; every answer is due by 300000 us, so one take
        // at 1000000 gets them all.
        player.received("\ru\rp\r", 0);
        QCOMPARE(player.takeDue(1000000), QByteArray("hil: u\r\nP: > "));
        // After "p\r" the player waits for the first request again; the first words are not
        // repeated.
        QCOMPARE(player.awaited(), QByteArray("\r"));
        player.received("\r", 2000000);
        // The CR at 2000000 is answered 20000 us later, within the take at 3000000.
        QCOMPARE(player.takeDue(3000000), QByteArray("l: "));
    }

    void aRecordWithNothingSentOnlyTalks()
    {
        // Both rx come before any send, so both are first words; their delays count from the first
        // of them at 1.0 s, giving 0 and 500000.
        ReplayPlayer player(read(rx(1, "1.0", "41") + rx(2, "1.5", "42")));
        player.start(0);
        // With no request in the record, every byte received is passed over and nothing is held
        // back.
        player.received("anything", 10);
        // 499999 is just short of the second answer's 500000.
        QCOMPARE(player.takeDue(499999), QByteArray("A"));
        QCOMPARE(player.takeDue(500000), QByteArray("B"));
        QCOMPARE(player.takePassedOver(), QByteArray("anything"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReplayRecord)
#include "tst_replayrecord.moc"
