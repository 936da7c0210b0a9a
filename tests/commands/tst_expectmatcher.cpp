// What an expect finds in the received stream: the same match whichever way
// the stream was cut into reads, bytes before it taken out with it, and a
// regular expression taken only once its match cannot grow.
#include "commands/expectmatcher.h"

#include <QtTest>

namespace {

// A pattern written as text: "re:..." is a regular expression, anything
// else plain bytes.
QList<ExpectPattern> patternsOf(const QList<QByteArray> &specs)
{
    QList<ExpectPattern> out;
    for (const QByteArray &s : specs) {
        if (s.startsWith("re:"))
            out.append(ExpectPattern::regular(QRegularExpression(QString::fromLatin1(s.mid(3)))));
        else
            out.append(ExpectPattern::plain(s));
    }
    return out;
}

// A match in a few words: "1|before|text|cap,cap" ("-" for a group that took
// no part); "none" when nothing matched.
QByteArray words(const std::optional<ExpectMatch> &m)
{
    if (!m)
        return "none";
    QByteArrayList caps;
    for (const QByteArray &c : m->captures)
        caps.append(c.isNull() ? QByteArray("-") : c);
    return QByteArray::number(m->index) + '|' + m->before + '|' + m->text + '|' + caps.join(',');
}

// Feeds the stream in the given pieces, looking for the match after each;
// at the end, finish() when no piece gave one and the wait ends there.
struct Outcome
{
    QByteArray match;
    QByteArray rest;
};

Outcome feed(const QList<ExpectPattern> &patterns, const QList<QByteArray> &pieces, bool patternsFirst)
{
    ExpectMatcher m;
    if (patternsFirst)
        m.setPatterns(patterns);
    std::optional<ExpectMatch> found;
    for (const QByteArray &piece : pieces) {
        m.append(piece);
        if (!patternsFirst)
            continue;
        if (!found)
            found = m.take();
    }
    if (!patternsFirst) {
        m.setPatterns(patterns);
        found = m.take();
    }
    if (!found)
        found = m.finish();
    return {words(found), m.pending()};
}

} // namespace

class TestExpectMatcher : public QObject
{
    Q_OBJECT
private slots:
    void everyCutGivesTheSameMatch_data()
    {
        QTest::addColumn<QList<QByteArray>>("patterns");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("rest");

        using L = QList<QByteArray>;
        QTest::newRow("prompt after a banner") << L{"login: "} << QByteArray("\r\nDev 1.0\r\nlogin: ")
                                                << QByteArray("0|\r\nDev 1.0\r\n|login: |") << QByteArray();
        QTest::newRow("the earlier of two, whatever their order") << L{"ERROR", "OK"} << QByteArray("xxOK\r\nERROR")
                                                                  << QByteArray("1|xx|OK|") << QByteArray("\r\nERROR");
        QTest::newRow("a longer one that starts first") << L{"ABCD", "B"} << QByteArray("ABCDB")
                                                        << QByteArray("0||ABCD|") << QByteArray("B");
        QTest::newRow("a longer one that breaks off") << L{"ABCD", "B"} << QByteArray("ABXD")
                                                      << QByteArray("1|A|B|") << QByteArray("XD");
        QTest::newRow("same start: the one listed first") << L{"AB", "ABC"} << QByteArray("ABC")
                                                          << QByteArray("0||AB|") << QByteArray("C");
        QTest::newRow("same start, the longer listed first") << L{"ABC", "AB"} << QByteArray("ABC")
                                                             << QByteArray("0||ABC|") << QByteArray();
        QTest::newRow("same start, the longer breaks off") << L{"ABC", "AB"} << QByteArray("ABD")
                                                           << QByteArray("1||AB|") << QByteArray("D");
        QTest::newRow("overlapping start") << L{"aab"} << QByteArray("aaab") << QByteArray("0|a|aab|") << QByteArray();
        QTest::newRow("regex with a capture") << L{"OK", "re:ERR(\\d+)\\r\\n"} << QByteArray("..ERR42\r\nOK")
                                              << QByteArray("1|..|ERR42\r\n|42") << QByteArray("OK");
        QTest::newRow("digits wait for the end of the number") << L{"re:T=(\\d+)"} << QByteArray("T=1234;")
                                                               << QByteArray("0||T=1234|1234") << QByteArray(";");
        QTest::newRow("a number cut by the end of the wait") << L{"re:T=(\\d+)"} << QByteArray("T=1234")
                                                             << QByteArray("0||T=1234|1234") << QByteArray();
        QTest::newRow("regex alternation takes its first branch") << L{"re:OK|OKAY"} << QByteArray("OKAY")
                                                                  << QByteArray("0||OK|") << QByteArray("AY");
        QTest::newRow("group that took no part") << L{"re:(A)|(B)"} << QByteArray("xB")
                                                 << QByteArray("0|x|B|-,B") << QByteArray();
        QTest::newRow("regex before plain text") << L{"1B", "re:A\\d+"} << QByteArray("A1B")
                                                 << QByteArray("1||A1|") << QByteArray("B");
        QTest::newRow("plain text before a regex") << L{"B", "re:A\\d"} << QByteArray("BA1")
                                                   << QByteArray("0||B|") << QByteArray("A1");
        QTest::newRow("line of a multi-line answer") << L{"re:TEMP ([\\d.]+)\\r\\n"}
                                                     << QByteArray("UPTIME 12\r\nTEMP 41.5\r\nMODE run\r\n")
                                                     << QByteArray("0|UPTIME 12\r\n|TEMP 41.5\r\n|41.5")
                                                     << QByteArray("MODE run\r\n");
        QTest::newRow("bytes of every value") << L{QByteArray("\xff\x00\x80", 3)}
                                              << QByteArray("\x00\x01\xff\xff\x00\x80\x7f", 7)
                                              << QByteArray("0|\x00\x01\xff|\xff\x00\x80|", 10) << QByteArray("\x7f");
        QTest::newRow("regex over Latin-1 bytes") << L{"re:caf\xe9 ([\\x80-\\xff]+)!"}
                                                  << QByteArray("un caf\xe9 \xe0\xff!") << QByteArray("0|un |caf\xe9 \xe0\xff!|\xe0\xff")
                                                  << QByteArray();
        QTest::newRow("nothing") << L{"OK", "re:E\\d"} << QByteArray("no answer E") << QByteArray("none")
                                 << QByteArray("no answer E");
        QTest::newRow("text at the very end") << L{"> "} << QByteArray("$ > ") << QByteArray("0|$ |> |") << QByteArray();
    }

    // The stream in one piece, cut in two at every place, and one byte at a
    // time, with the alternatives set before the bytes come; and the stream
    // waiting before the alternatives are set.
    void everyCutGivesTheSameMatch()
    {
        QFETCH(QList<QByteArray>, patterns);
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, rest);
        const QList<ExpectPattern> p = patternsOf(patterns);

        const Outcome whole = feed(p, {stream}, true);
        QCOMPARE(whole.match, expected);
        QCOMPARE(whole.rest, rest);

        const Outcome waiting = feed(p, {stream}, false);
        QCOMPARE(waiting.match, expected);
        QCOMPARE(waiting.rest, rest);

        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            const Outcome two = feed(p, {stream.left(cut), stream.mid(cut)}, true);
            QVERIFY2(two.match == expected, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(QString::fromLatin1(two.match))));
            QCOMPARE(two.rest, rest);
        }

        QList<QByteArray> bytes;
        for (const char c : stream)
            bytes.append(QByteArray(1, c));
        const Outcome single = feed(p, bytes, true);
        QCOMPARE(single.match, expected);
        QCOMPARE(single.rest, rest);
    }

    // A match takes the bytes up to its end out of the stream; the next
    // expect starts from there.
    void consecutiveExpectsReadOnFromTheMatch()
    {
        ExpectMatcher m;
        m.append("login: admin\r\nPassword: ");
        m.setPatterns(patternsOf({"login: "}));
        QCOMPARE(words(m.take()), QByteArray("0||login: |"));
        m.setPatterns(patternsOf({"Password: "}));
        QCOMPARE(words(m.take()), QByteArray("0|admin\r\n|Password: |"));
        QVERIFY(m.pending().isEmpty());
        m.setPatterns(patternsOf({"login: "}));
        QCOMPARE(words(m.take()), QByteArray("none"));
    }

    // A partial match does not take bytes: at the end of the wait without a
    // complete match the stream is left as it came.
    void theEndOfAWaitWithoutAMatchKeepsTheBytes()
    {
        ExpectMatcher m;
        m.setPatterns(patternsOf({"OK\r\n", "re:ERR \\d+\\r\\n"}));
        m.append("ERR 4");
        QCOMPARE(words(m.take()), QByteArray("none"));
        QCOMPARE(words(m.finish()), QByteArray("none"));
        QCOMPARE(m.pending(), QByteArray("ERR 4"));
        QCOMPARE(m.discard(), QByteArray("ERR 4"));
        QVERIFY(m.pending().isEmpty());
    }

    // A long stream keeps only its last part; a match still works at its
    // end.
    void aLongStreamKeepsItsTail()
    {
        ExpectMatcher m;
        m.setPatterns(patternsOf({"END"}));
        const QByteArray filler(ExpectMatcher::keepBytes / 4, 'x');
        for (int i = 0; i < 5; ++i) {
            m.append(filler);
            QCOMPARE(words(m.take()), QByteArray("none"));
        }
        QCOMPARE(m.pending().size(), ExpectMatcher::keepBytes);
        m.append("END");
        const std::optional<ExpectMatch> found = m.take();
        QVERIFY(found);
        QCOMPARE(found->before.size(), ExpectMatcher::keepBytes - 3);
        QCOMPARE(found->text, QByteArray("END"));
    }
};

QTEST_GUILESS_MAIN(TestExpectMatcher)
#include "tst_expectmatcher.moc"
