/*
 * Checks PaneSearch, which finds plain text, regular expressions or byte values in pane text in
 * steps limited by a character budget. A query is set with setQuery, and start fixes an absolute
 * position and a direction. run is then called repeatedly with the pane's current text and front
 * until its status stops running; the status gives the current hit, its number among all hits, the
 * total, and whether the search wrapped. Later runs keep the count in step with text cut at the
 * front or appended at the end, and hitsIn lists the hits touching a range.
 */
#include "display/hextokens.h"
#include "display/panesearch.h"
#include "display/panetext.h"

#include <QRandomGenerator>
#include <QtTest>

// Registers Kind so it can serve as a QTest data column.
Q_DECLARE_METATYPE(PaneSearch::Kind)

namespace {

using Kind = PaneSearch::Kind;
using Direction = PaneSearch::Direction;

// Runs a search to its end, a step of budget characters at a time.
PaneSearch::Status searchToEnd(PaneSearch &search, QByteArrayView text, qint64 front, qint64 from, Direction d,
                               qint64 budget = qint64(1) << 40)
{
    search.start(from, d);
    PaneSearch::Status status;
    int steps = 0;
    do {
        // Each run is handed the text and front again, as a pane that keeps changing would hand
        // them.
        status = search.run(text, front, budget);
        // A progress outside 0 to 1 makes this give up with a default status.
        if (status.progress < 0 || status.progress > 1)
            return {};
    } while (status.running && ++steps < 100000);
    return status;
}

// "start+length n/m", positions from the text's start, "wrapped" when found
// past the end; "none 0/m" without a hit.
QString describe(const PaneSearch::Status &s, qint64 front)
{
    QString out = s.hit ? QStringLiteral("%1+%2").arg(s.hit->start - front).arg(s.hit->length) : QStringLiteral("none");
    out += QStringLiteral(" %1/%2").arg(s.index).arg(s.total);
    if (s.wrapped)
        out += QStringLiteral(" wrapped");
    if (s.running)
        out += QStringLiteral(" running");
    return out;
}

// Non-overlapping places of needle, left to right.
QList<qint64> placesOf(QByteArrayView text, QByteArrayView needle)
{
    QList<qint64> places;
    // Each search resumes after the last place found, so overlapping places are not counted.
    for (qsizetype i = text.indexOf(needle); i >= 0; i = text.indexOf(needle, i + needle.size()))
        places << i;
    return places;
}

// Positions given to the search and returned by it are absolute; a front other than 0 checks that
// the search adds it and subtracts it.
constexpr qint64 front = 1000;

} // namespace

class TestPaneSearch : public QObject
{
    Q_OBJECT
private slots:
    void finds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<QString>("found");

        const Kind text = Kind::Text;
        const Kind re = Kind::RegularExpression;
        const Kind bytes = Kind::Bytes;
        QTest::newRow("text") << QByteArray("hello world") << false << false << text << "world" << false << 0 << false << "6+5 1/1";
        // From 1 the first hit at or after that position is the second Hello, hence 2 of 3.
        QTest::newRow("any case") << QByteArray("Hello HELLO hello") << false << false << text << "hello" << false << 1 << false << "6+5 2/3";
        QTest::newRow("case-sensitive") << QByteArray("Hello HELLO hello") << false << false << text << "hello" << true << 0 << false << "12+5 1/1";
        // Without UTF-8 each byte is one character, so a four-letter hit is four bytes long.
        QTest::newRow("Latin-1, any case") << QByteArray("caf\xe9 CAF\xc9") << false << false << text << QString::fromUtf8("CAFÉ") << false << 0 << false << "0+4 1/2";
        QTest::newRow("Latin-1, case-sensitive") << QByteArray("caf\xe9 CAF\xc9") << false << false << text << QString::fromUtf8("CAFÉ") << true << 0 << false << "5+4 1/1";
        QTest::newRow("Windows-1252, any case") << QByteArray("\x8a\x9a") << false << false << text << QString::fromUtf8("š") << false << 0 << false << "0+1 1/2";
        // A newline in a text pattern matches a CR LF pair, and the hit length of 4 covers both
        // bytes of the pair.
        QTest::newRow("across a line break") << QByteArray("OK\r\nAT\r\n") << false << false << text << "K\nA" << false << 0 << false << "1+4 1/1";
        QTest::newRow("not there") << QByteArray("abc") << false << false << text << "x" << false << 0 << false << "none 0/0";
        QTest::newRow("not in the character set") << QByteArray("abc?") << false << false << text << QString::fromUtf8("ł") << false << 0 << false << "none 0/0";
        // From 4 the next hit is at 6, and from 3 a hit starting at 3 itself is taken. From 10
        // nothing follows, so the search wraps round to 0.
        QTest::newRow("forward from the middle") << QByteArray("ab ab ab ab") << false << false << text << "ab" << false << 4 << false << "6+2 3/4";
        QTest::newRow("forward, from a hit's start") << QByteArray("ab ab ab ab") << false << false << text << "ab" << false << 3 << false << "3+2 2/4";
        QTest::newRow("forward wraps round") << QByteArray("ab ab ab ab") << false << false << text << "ab" << false << 10 << false << "0+2 1/4 wrapped";
        // Backward from 6 takes the hit before 6, not the one starting at 6; backward from 0 wraps
        // round to the last hit.
        QTest::newRow("backward") << QByteArray("ab ab ab ab") << false << false << text << "ab" << false << 6 << true << "3+2 2/4";
        QTest::newRow("backward from the end") << QByteArray("ab ab ab ab") << false << false << text << "ab" << false << 11 << true << "9+2 4/4";
        QTest::newRow("backward wraps round") << QByteArray("ab ab ab ab") << false << false << text << "ab" << false << 0 << true << "9+2 4/4 wrapped";
        // The total counts 2 places, yet from 1 the hit starting at 1 is found and numbered
        // second.
        QTest::newRow("overlapping places") << QByteArray("aaaa") << false << false << text << "aa" << false << 1 << false << "1+2 2/2";

        QTest::newRow("regex") << QByteArray("xA12 A3 Ab") << false << false << re << "A[0-9]+" << true << 0 << false << "1+3 1/2";
        // ^ and $ treat CR LF as a line end: ^AT skips the xAT at the end, and OK$ skips OKAY,
        // leaving hits at 0 and 10.
        QTest::newRow("regex, line start") << QByteArray("OK\r\nATI\r\nxAT") << false << false << re << "^AT" << true << 0 << false << "4+2 1/1";
        QTest::newRow("regex, line end before CR LF") << QByteArray("OK\r\nOKAY\r\nOK") << false << false << re << "OK$" << true << 0 << false << "0+2 1/2";
        QTest::newRow("regex across a line break") << QByteArray("OK\r\nAT") << false << false << re << "K\\r\\nA" << true << 0 << false << "1+4 1/1";
        QTest::newRow("regex, any line end") << QByteArray("OK\r\nAT") << false << false << re << "K\\RA" << true << 0 << false << "1+4 1/1";
        QTest::newRow("regex, any case") << QByteArray("OK ok") << false << false << re << "ok" << false << 1 << false << "3+2 2/2";
        QTest::newRow("regex on the characters shown") << QByteArray("a\x80") << false << false << re << QString::fromUtf8("€") << true << 0 << false << "1+1 1/1";
        // Empty matches are neither shown nor counted.
        QTest::newRow("regex, empty matches pass") << QByteArray("axxb") << false << false << re << "x*" << true << 0 << false << "1+2 1/1";
        QTest::newRow("regex, nothing but empty matches") << QByteArray("abc") << false << false << re << "x*" << true << 0 << false << "none 0/0";

        // In HEX a byte pattern matches tokens of four characters per byte. A CR LF lying between
        // tokens is included in the hit, which makes it 10 long in the next row.
        QTest::newRow("bytes in HEX") << QByteArray("<41><0D><0A><42>") << true << false << bytes << "0D 0A" << false << 0 << false << "4+8 1/1";
        QTest::newRow("bytes in HEX across a line break") << QByteArray("<41><0D>\r\n<0A><42>") << true << false << bytes << "0d0a" << false << 0 << false << "4+10 1/1";
        // Space, comma, no separator and token form all spell the same bytes.
        QTest::newRow("bytes as tokens") << QByteArray("<0D><0A>") << true << false << bytes << "<0D><0A>" << false << 0 << false << "0+8 1/1";
        // Outside HEX a byte pattern matches the raw bytes, here two CR LF pairs.
        QTest::newRow("bytes in ASCII") << QByteArray("A\r\nB\r\n") << false << false << bytes << "0D,0A" << false << 0 << false << "1+2 1/2";
        // A text pattern in HEX matches the bytes the tokens stand for, and each hit spans whole
        // tokens.
        QTest::newRow("text in HEX, any case") << QByteArray("<61><62><41><42>") << true << false << text << "ab" << false << 0 << false << "0+8 1/2";
        QTest::newRow("text in HEX, case-sensitive") << QByteArray("<61><62><41><42>") << true << false << text << "AB" << true << 0 << false << "8+8 1/1";
        QTest::newRow("text in HEX across a line break") << QByteArray("<4F>\r\n<4B>") << true << false << text << "OK" << true << 0 << false << "0+10 1/1";
        // A regular expression in HEX runs on the token characters themselves.
        QTest::newRow("regex on HEX tokens") << QByteArray("<41><0D>") << true << false << re << "<0D>" << true << 0 << false << "4+4 1/1";

        // With UTF-8 one character may span several bytes, and hits are measured in bytes.
        QTest::newRow("UTF-8 text") << QByteArray("caf\xc3\xa9") << false << true << text << QString::fromUtf8("é") << true << 0 << false << "3+2 1/1";
        QTest::newRow("UTF-8 text, any case") << QByteArray("caf\xc3\xa9 CAF\xc3\x89") << false << true << text << QString::fromUtf8("É") << false << 0 << false << "3+2 1/2";
        QTest::newRow("UTF-8 text, ASCII, any case") << QByteArray("Caf\xc3\xa9 CAFE cafe") << false << true << text << "cafe" << false << 0 << false << "6+4 1/2";
        QTest::newRow("UTF-8 regex") << QByteArray("\xc3\xa9\xc3\xa9x") << false << true << re << QString::fromUtf8("é+") << true << 0 << false << "0+4 1/1";
        // An invalid byte still counts as one character for the dot.
        QTest::newRow("UTF-8 regex over an invalid byte") << QByteArray("a\xff" "b") << false << true << re << "a.b" << true << 0 << false << "0+3 1/1";
        QTest::newRow("UTF-8 regex, 4-byte characters") << QByteArray("\xf0\x9f\x98\x80!\xf0\x9f\x98\x80") << false << true << re << "!." << true << 0 << false << "4+5 1/1";
        // toHex turns each of the five bytes into a four-character token, so the two bytes of é
        // begin at 12 and span 8.
        QTest::newRow("UTF-8 text in HEX") << toHex("caf\xc3\xa9") << true << true << text << QString::fromUtf8("é") << true << 0 << false << "12+8 1/1";
    }
    void finds()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, hex);
        QFETCH(bool, utf8);
        QFETCH(Kind, kind);
        QFETCH(QString, pattern);
        QFETCH(bool, caseSensitive);
        QFETCH(int, from);
        QFETCH(bool, backward);
        QFETCH(QString, found);
        PaneSearch search;
        // The first braces give pattern, kind and case; the second give the pane's HEX and UTF-8
        // flags.
        QVERIFY(search.setQuery({pattern, kind, caseSensitive}, {hex, utf8}));
        const PaneSearch::Status s =
            searchToEnd(search, text, front, front + from, backward ? Direction::Backward : Direction::Forward);
        QCOMPARE(describe(s, front), found);
        QVERIFY(s.searched);
        QCOMPARE(s.progress, 1.0);
        // A step at a time from the first character gives the same.
        const PaneSearch::Status small =
            searchToEnd(search, text, front, front + from, backward ? Direction::Backward : Direction::Forward, 1);
        QCOMPARE(describe(small, front), found);
    }

    void badPatterns_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << Kind::Text << "" << "There is nothing to find.";
        QTest::newRow("regex") << Kind::RegularExpression << "(ab" << "The regular expression is not valid: missing closing parenthesis (at character 4).";
        QTest::newRow("odd digits") << Kind::Bytes << "0D 0" << "Bytes are pairs of hex digits, such as 0D 0A.";
        QTest::newRow("not hex") << Kind::Bytes << "0G" << "Bytes are pairs of hex digits, such as 0D 0A.";
        QTest::newRow("no bytes") << Kind::Bytes << " , " << "Bytes are pairs of hex digits, such as 0D 0A.";
    }
    void badPatterns()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, pattern);
        QFETCH(QString, message);
        PaneSearch search;
        const Result r = search.setQuery({pattern, kind, false}, {});
        QCOMPARE(r.error(), message);
        // A rejected pattern leaves no query, and a run without a query reports that it is not
        // running.
        QVERIFY(!search.hasQuery());
        search.start(0, Direction::Forward);
        QVERIFY(!search.run("abc", 0, 100).running);
    }

    // Every hit that reaches into what is in view, one that begins above it
    // included.
    void hitsInView()
    {
        PaneSearch search;
        QVERIFY(search.setQuery({QStringLiteral("ab"), Kind::Text, false}, {}));
        const QByteArray text("ab ab ab ab");
        // The view [front+4, front+8) takes the hit at 3, which reaches 5, and the hit at 6, but
        // not the one starting at 8. The view [2,3) takes none, because the first hit ends at 2.
        const QList<PaneSearch::Hit> hits = search.hitsIn(text, front, front + 4, front + 8);
        QCOMPARE(hits, (QList<PaneSearch::Hit>{{front + 3, 2}, {front + 6, 2}}));
        QVERIFY(search.hitsIn(text, front, front + 2, front + 3).isEmpty());
        // A range starting before front takes all four hits.
        QCOMPARE(search.hitsIn(text, front, 0, front + 100).size(), 4);
    }

    // Hits on each side of the boundaries between the stretches searched in
    // one go, and across them.
    void longPane_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("hex");
        QTest::newRow("text") << Kind::Text << true << false;
        QTest::newRow("text, any case") << Kind::Text << false << false;
        QTest::newRow("regex") << Kind::RegularExpression << true << false;
        QTest::newRow("HEX") << Kind::Text << true << true;
    }
    void longPane()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, hex);
        const QByteArray needle("NEEDLE");
        // The dots fill more than three chunks. In HEX the raw text is a quarter as long, so after
        // toHex each boundary falls at a multiple of chunk.
        QByteArray text(3 * PaneSearch::chunk / (hex ? 4 : 1) + 12345, '.');
        QList<qint64> places;
        for (qint64 k = 1; k <= 2; ++k) {
            const qint64 boundary = k * PaneSearch::chunk / (hex ? 4 : 1);
            // At each boundary one NEEDLE ends 3 before it, one spans it and one starts 5 after
            // it. Together with one near the start and one at the very end, that makes eight.
            for (const qint64 at : {boundary - 9, boundary - 3, boundary + 5})
                places << at;
        }
        places << 10 << text.size() - 6;
        std::sort(places.begin(), places.end());
        for (const qint64 at : places)
            text.replace(at, needle.size(), needle);
        if (hex)
            text = toHex(text);
        const qint64 scale = hex ? 4 : 1;
        PaneSearch search;
        QVERIFY(search.setQuery({QStringLiteral("NEEDLE"), kind, caseSensitive}, {hex, false}));
        // The budgets are one character, one chunk, and everything at once.
        for (const qint64 budget : {qint64(1), PaneSearch::chunk, qint64(1) << 40}) {
            PaneSearch::Status s = searchToEnd(search, text, front, front, Direction::Forward, budget);
            QCOMPARE(describe(s, front), QStringLiteral("%1+%2 1/%3").arg(10 * scale).arg(6 * scale).arg(places.size()));
            // places[3] is the first needle after the first boundary. Forward from one before it
            // finds that needle as the fourth; backward from it finds the one spanning the
            // boundary as the third; backward from 5 wraps round to the last.
            const qint64 middle = places[3] * scale;
            s = searchToEnd(search, text, front, front + middle - 1, Direction::Forward, budget);
            QCOMPARE(describe(s, front), QStringLiteral("%1+%2 4/%3").arg(middle).arg(6 * scale).arg(places.size()));
            s = searchToEnd(search, text, front, front + middle, Direction::Backward, budget);
            QCOMPARE(describe(s, front), QStringLiteral("%1+%2 3/%3").arg(places[2] * scale).arg(6 * scale).arg(places.size()));
            s = searchToEnd(search, text, front, front + 5, Direction::Backward, budget);
            QCOMPARE(describe(s, front),
                     QStringLiteral("%1+%2 %3/%3 wrapped").arg(places.last() * scale).arg(6 * scale).arg(places.size()));
        }
    }

    // The right pane is cut at its start and grows at its end while a search
    // runs: hits counted in what was cut no longer count, new ones do.
    void paneCutUnderTheSearch()
    {
        QRandomGenerator random(7);
        PaneText pane;
        QByteArray block;
        for (int i = 0; i < 500000; ++i)
            block += (random.bounded(10) == 0) ? QByteArray("OK\r\n") : QByteArray("no\r\n");
        pane.append(block);
        PaneSearch search;
        QVERIFY(search.setQuery({QStringLiteral("ok"), Kind::Text, false}, {}));
        search.start(pane.front() + 200000, Direction::Forward);
        PaneSearch::Status s;
        int steps = 0;
        do {
            s = search.run(pane.text(), pane.front(), 4096);
            // After each step the front loses 4096 bytes and the end gains 4096, so the next run
            // sees both the text and the front moved.
            pane.cutFront(4096);
            pane.append(block.left(4096));
        } while (s.running && ++steps < 1000);
        // More than five steps show that the search really ran while the pane changed.
        QVERIFY(steps > 5);
        // One more run brings the status up to date with the last cut and append.
        s = search.run(pane.text(), pane.front(), 1);
        QVERIFY(!s.running);
        const QList<qint64> places = placesOf(pane.text(), "OK");
        // The total and the hit's number must agree with the text as it now stands.
        QCOMPARE(s.total, places.size());
        QVERIFY(s.hit);
        const qint64 at = s.hit->start - pane.front();
        QVERIFY(places.contains(at));
        QCOMPARE(s.index, places.indexOf(at) + 1);
    }

    void hitCutAway()
    {
        PaneText pane;
        pane.append("x OK y OK z");
        PaneSearch search;
        QVERIFY(search.setQuery({QStringLiteral("OK"), Kind::Text, true}, {}));
        PaneSearch::Status s = searchToEnd(search, pane.text(), pane.front(), pane.front(), Direction::Forward);
        QCOMPARE(describe(s, pane.front()), QStringLiteral("2+2 1/2"));
        // Cutting 4 bytes removes the current hit at 2; the status then has no hit but still
        // counts the one at 7.
        pane.cutFront(4);
        s = search.run(pane.text(), pane.front(), 100);
        QCOMPARE(describe(s, pane.front()), QStringLiteral("none 0/1"));
    }

    // Text that comes after the count is counted as it comes, a hit whose
    // last characters were still to come included.
    void textComingAfterTheCount()
    {
        PaneText pane;
        pane.append("OK\r\nATZ\r\nO");
        PaneSearch search;
        QVERIFY(search.setQuery({QStringLiteral("K\nA"), Kind::Text, false}, {}));
        PaneSearch::Status s = searchToEnd(search, pane.text(), pane.front(), pane.front(), Direction::Forward);
        QCOMPARE(describe(s, pane.front()), QStringLiteral("1+4 1/1"));
        // K CR leaves the second match unfinished, since its LF is still to come, so the total
        // stays 1; after LF and AT arrive it becomes 2.
        pane.append("K\r");
        s = search.run(pane.text(), pane.front(), 100);
        QCOMPARE(describe(s, pane.front()), QStringLiteral("1+4 1/1"));
        pane.append("\nAT");
        s = search.run(pane.text(), pane.front(), 100);
        QCOMPARE(describe(s, pane.front()), QStringLiteral("1+4 1/2"));

        // The pair of tokens is complete only once <0A> arrives; it is then counted, yet no hit
        // becomes current.
        QVERIFY(search.setQuery({QStringLiteral("0D 0A"), Kind::Bytes, false}, {true, false}));
        PaneText hex;
        hex.append("<41><0D>");
        s = searchToEnd(search, hex.text(), hex.front(), hex.front(), Direction::Forward);
        QCOMPARE(describe(s, hex.front()), QStringLiteral("none 0/0"));
        hex.append("<0A>");
        s = search.run(hex.text(), hex.front(), 100);
        QCOMPARE(describe(s, hex.front()), QStringLiteral("none 0/1"));
    }
};

QTEST_GUILESS_MAIN(TestPaneSearch)
#include "tst_panesearch.moc"
