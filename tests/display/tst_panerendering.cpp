/*
 * Checks PaneRenderer and the line counts kept by PaneText. renderSent writes sent bytes into the
 * left pane, as characters with CR shown as CR LF or as HEX tokens, and then levels the right pane
 * with CR LF pairs. renderReceived writes into the right pane and carries out backspaces outside
 * HEX. alignPanes pads whichever pane counts fewer lines. Random runs compare lineCount, which
 * resumes where it stopped, and levelLineCount, which goes on across cuts, against
 * referenceLineCount of the text each covers.
 */
#include "display/panerenderer.h"
#include "display/panetext.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The line-count rule as stated, position by position, for checking the
// counter that resumes where it stopped.
qint64 referenceLineCount(const QByteArray &t, int w)
{
    // An empty text counts 1. Each pass of the outer loop adds one line, which takes up to w
    // characters and ends early just after a CR, and then takes one more character that is never
    // tested for CR. At w 41, 42 letters count 2 and 43 count 3. Forty-one letters followed by CR
    // LF B count 3, because the CR at position 42 is that extra character.
    qint64 count = 1;
    // p is 1-based, so t[p - 1] is the character at p.
    qsizetype p = 1;
    const qsizetype n = t.size();
    while (p <= n) {
        for (int i = 0; i < w; ++i) {
            // Past the end cr stays false, so the last pass runs out its w steps without reading
            // t.
            const bool cr = p <= n && t[p - 1] == '\r';
            ++p;
            if (cr)
                break;
        }
        ++p;
        ++count;
    }
    return count;
}

QByteArray chars(int n, char c = 'a')
{
    return QByteArray(n, c);
}

QByteArray pairs(int n)
{
    return QByteArray("\r\n").repeated(n);
}

// Text rich in line ends: runs of letters with CR, LF and CR LF among them.
QByteArray lineText(QRandomGenerator &rng, int length)
{
    // Letter runs of 0 to 59 take five cases in eight, so both long lines and bare line ends
    // occur; the result may pass length by up to one piece.
    QByteArray t;
    while (t.size() < length) {
        switch (rng.bounded(8)) {
        case 0: t += '\r'; break;
        case 1: t += '\n'; break;
        case 2: t += "\r\n"; break;
        default: t += QByteArray(int(rng.bounded(60)), char('a' + rng.bounded(26))); break;
        }
    }
    return t;
}

} // namespace

class TestPaneRendering : public QObject
{
    Q_OBJECT
private slots:
    void renderSent_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("leftAfter");
        QTest::addColumn<QByteArray>("rightAfter");
        // In ASCII a CR gains an LF, and an LF already after it is kept, so CR LF becomes CR LF
        // LF.
        QTest::newRow("ASCII: CR shows as CR LF") << false << QByteArray() << QByteArray() << QByteArray("AB\r")
                                                   << QByteArray("AB\r\n") << QByteArray();
        QTest::newRow("ASCII: CR LF shows as CR LF LF") << false << QByteArray() << QByteArray() << QByteArray("\r\n")
                                                         << QByteArray("\r\n\n") << QByteArray();
        QTest::newRow("HEX: CR is one token") << true << QByteArray() << QByteArray() << QByteArray("A\r")
                                              << QByteArray("<41><0D>") << QByteArray();
        QTest::newRow("HEX: zero byte") << true << QByteArray("x") << QByteArray() << QByteArray(1, '\0')
                                        << QByteArray("x<00>") << QByteArray();
        QTest::newRow("empty text still levels") << false << chars(43) << QByteArray() << QByteArray() << chars(43)
                                                 << pairs(1);
        // The rows require the pairs added on the right to be the left pane's rendered length over
        // 44, rounded with halves to the even number, less the same figure for the right. So 0.5
        // gives none, 1.5 and 2.5 give two, and 3.5 gives four. The empty send above still levels
        // against the 43 characters already on the left.
        QTest::newRow("43 chars: 0.977 gives 1 pair") << false << QByteArray() << QByteArray() << chars(43)
                                                       << chars(43) << pairs(1);
        QTest::newRow("66 chars: 1.5 gives 2 pairs") << false << QByteArray() << QByteArray() << chars(66)
                                                      << chars(66) << pairs(2);
        QTest::newRow("22 chars: 0.5 gives none") << false << QByteArray() << QByteArray() << chars(22) << chars(22)
                                                   << QByteArray();
        QTest::newRow("110 chars: 2.5 gives 2 pairs") << false << QByteArray() << QByteArray() << chars(110)
                                                       << chars(110) << pairs(2);
        QTest::newRow("154 chars: 3.5 gives 4 pairs") << false << QByteArray() << QByteArray() << chars(154)
                                                       << chars(154) << pairs(4);
        // Eleven tokens of four characters make 44, so HEX is levelled by its shown length.
        QTest::newRow("HEX tokens count for levelling") << true << QByteArray() << QByteArray() << chars(11)
                                                        << QByteArray("<61>").repeated(11) << pairs(1);
        // Left 3 over 44 rounds to 0 and right 100 to 2, so a right pane already ahead gets
        // nothing, and the left is not padded either.
        QTest::newRow("right pane longer: unchanged") << false << QByteArray() << chars(100, 'r')
                                                      << QByteArray("abc") << QByteArray("abc") << chars(100, 'r');
        // 44000 over 44 is 1000, and 12000 over 44 is about 272.7, rounded to 273, so 727 pairs
        // are added.
        QTest::newRow("44000 against 12000 adds 727 pairs") << false << chars(43999) << chars(12000, 'r')
                                                            << QByteArray("a") << chars(44000)
                                                            << chars(12000, 'r') + pairs(727);
    }
    void renderSent()
    {
        QFETCH(bool, hex);
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, leftAfter);
        QFETCH(QByteArray, rightAfter);
        PaneText l, r;
        l.setText(left);
        r.setText(right);
        TerminalOptions options;
        options.hexSelected = hex;
        PaneRenderer renderer(l, r, options);
        renderer.renderSent(text);
        QCOMPARE(l.text(), leftAfter);
        QCOMPARE(r.text(), rightAfter);
    }

    void renderReceived_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("pane");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("paneAfter");
        // Outside HEX each backspace in a block erases the character before it within the block.
        QTest::newRow("backspace erases one before it") << false << QByteArray(">") << QByteArray("abc\bd")
                                                        << QByteArray(">abd");
        QTest::newRow("two backspaces") << false << QByteArray(">") << QByteArray("abc\b\bd") << QByteArray(">ad");
        QTest::newRow("backspace at the end") << false << QByteArray() << QByteArray("xy\b") << QByteArray("x");
        // A backspace first in the block erases the pane's last character and drops the rest of
        // the block. One in second place erases the block's first character and also drops the
        // rest, as does erasing back down to that place.
        QTest::newRow("first: erases the pane's last, drops the block")
            << false << QByteArray("hello") << QByteArray("\b12") << QByteArray("hell");
        QTest::newRow("second: drops the block") << false << QByteArray("hello") << QByteArray("a\b12")
                                                 << QByteArray("hello");
        QTest::newRow("erased down to second place") << false << QByteArray("P") << QByteArray("ab\b\bc")
                                                     << QByteArray("P");
        QTest::newRow("two on an empty pane") << false << QByteArray() << QByteArray("\b\b") << QByteArray();
        // Only one byte goes, so a pane ending in CR LF keeps its CR.
        QTest::newRow("after CR LF only the LF goes") << false << QByteArray("OK\r\n") << QByteArray("\bZ")
                                                      << QByteArray("OK\r");
        QTest::newRow("HEX: backspaces shown, not carried out")
            << true << QByteArray("q") << QByteArray("ab\bc") << QByteArray("q<61><62><08><63>");
        QTest::newRow("HEX: zero byte") << true << QByteArray() << QByteArray(1, '\0') << QByteArray("<00>");
        QTest::newRow("plain block") << false << QByteArray("1") << QByteArray("2\r\n") << QByteArray("12\r\n");
    }
    void renderReceived()
    {
        QFETCH(bool, hex);
        QFETCH(QByteArray, pane);
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, paneAfter);
        PaneText l, r;
        r.setText(pane);
        TerminalOptions options;
        options.hexSelected = hex;
        PaneRenderer renderer(l, r, options);
        renderer.renderReceived(block);
        QCOMPARE(r.text(), paneAfter);
        // Received text leaves the left pane untouched; no levelling is done there.
        QVERIFY(l.isEmpty());
    }

    void alignPanes_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<QByteArray>("leftAfter");
        QTest::addColumn<QByteArray>("rightAfter");
        // Pairs go to the pane that counts fewer lines, the left counted at width 41 and the right
        // at 42 by the reference rule, as the rows below imply. For example, 100 letters count 4
        // on the left and OK CR LF counts 2 on the right, so the right gets 2 pairs.
        QTest::newRow("HELLO CR LF against empty") << QByteArray("HELLO\r\n") << QByteArray() << QByteArray("HELLO\r\n")
                                                   << pairs(1);
        QTest::newRow("100 against OK CR LF") << chars(100) << QByteArray("OK\r\n") << chars(100)
                                              << QByteArray("OK\r\n") + pairs(2);
        QTest::newRow("43 against 43") << chars(43) << chars(43, 'r') << chars(43) << chars(43, 'r') + pairs(1);
        QTest::newRow("empty against two lines") << QByteArray() << QByteArray("AB\r\nCD\r\n") << pairs(2)
                                                 << QByteArray("AB\r\nCD\r\n");
        // At width 41 the left's CR at position 42 is the extra character after a full line, so
        // the left counts 3. The right also counts 3, because its CR at 41 ends its first line, so
        // nothing is added.
        const QByteArray l = chars(41) + "\r\nB";
        const QByteArray r = chars(40, 'r') + "\r\nB";
        QTest::newRow("CR at 42 does not end the left line") << l << r << l << r;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("left 42 is one line") << chars(42) << QByteArray() << chars(42) << pairs(1);
        QTest::newRow("left 43 is two lines") << chars(43) << QByteArray() << chars(43) << pairs(2);
        QTest::newRow("right 43 is one line") << QByteArray() << chars(43, 'r') << pairs(1) << chars(43, 'r');
        QTest::newRow("right 44 is two lines") << QByteArray() << chars(44, 'r') << pairs(2) << chars(44, 'r');
        // The first CR ends the line and takes the second CR with it as the extra character, so
        // the count is 2 against 1 and one pair is added.
        QTest::newRow("CR CR is one line") << QByteArray("\r\r") << QByteArray() << QByteArray("\r\r") << pairs(1);
    }
    void alignPanes()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(QByteArray, leftAfter);
        QFETCH(QByteArray, rightAfter);
        PaneText l, r;
        l.setText(left);
        r.setText(right);
        // Clears the changes left pending by setText, so caretToEnd checked below can only come
        // from alignPanes.
        l.takeChanges();
        const TerminalOptions options;
        PaneRenderer renderer(l, r, options);
        renderer.alignPanes();
        QCOMPARE(l.text(), leftAfter);
        QCOMPARE(r.text(), rightAfter);
        QVERIFY(l.changes().caretToEnd);
    }

    // Counting resumes where it stopped: however the text grew or was edited,
    // the count equals a fresh count of the text as it stands.
    void countFollowsAppendsAndEdits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("left width") << 41 << 1u;
        QTest::newRow("right width") << 42 << 2u;
        QTest::newRow("short lines") << 3 << 3u;
    }
    void countFollowsAppendsAndEdits()
    {
        QFETCH(int, width);
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        PaneText pane;
        // Appends in pieces of any size, CR and LF split between them.
        const QByteArray all = lineText(rng, 300000);
        for (qsizetype at = 0; at < all.size();) {
            const qsizetype n = std::min<qsizetype>(1 + rng.bounded(200), all.size() - at);
            pane.append(QByteArrayView(all).sliced(at, n));
            at += n;
            if (rng.bounded(10) == 0)
                QCOMPARE(pane.lineCount(width), referenceLineCount(pane.text(), width));
        }
        QCOMPARE(pane.lineCount(width), referenceLineCount(all, width));
        // Edits anywhere: before, inside and after the counted part.
        for (int i = 0; i < 60; ++i) {
            // The position may be the end, and count is clipped so the edit stays inside the text.
            const qsizetype pos = rng.bounded(int(pane.length()) + 1);
            const qsizetype count = std::min<qsizetype>(rng.bounded(5), pane.length() - pos);
            pane.applyUserEdit(pos, count, lineText(rng, int(rng.bounded(4))));
            QCOMPARE(pane.lineCount(width), referenceLineCount(pane.text(), width));
            // Removing the last byte and cutting up to two bytes at the start move both ends of
            // the counted text.
            pane.removeLast();
            pane.cutFront(rng.bounded(3));
            QCOMPARE(pane.lineCount(width), referenceLineCount(pane.text(), width));
        }
        // The other width counts the same text afresh.
        QCOMPARE(pane.lineCount(width + 1), referenceLineCount(pane.text(), width + 1));
    }

    // The count that levelling goes by goes on across cuts at the start:
    // it is the count of everything the pane was given, wherever the cuts
    // fell, with edits after them, while the count of the text as it stands
    // starts again at every cut.
    void levelCountGoesOnAcrossCuts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("cutEvery");   // bytes appended between cuts, about
        QTest::newRow("left width") << 41 << 4u << 5000;
        QTest::newRow("right width") << 42 << 5u << 5000;
        QTest::newRow("short lines") << 3 << 6u << 700;
        QTest::newRow("cuts past the checkpoints") << 41 << 7u << 200000;
    }
    void levelCountGoesOnAcrossCuts()
    {
        QFETCH(int, width);
        QFETCH(quint32, seed);
        QFETCH(int, cutEvery);
        QRandomGenerator rng(seed);
        PaneText pane;
        QByteArray given;   // everything the pane was given, edits applied
        QByteArray cut;     // the part of it cut from the start
        qsizetype sinceCut = 0;
        while (given.size() < 600000) {
            QByteArray piece = lineText(rng, 1 + int(rng.bounded(300)));
            if (rng.bounded(3) == 0)
                piece += QByteArray(int(rng.bounded(200)), 'w');   // long runs without a line end
            pane.append(piece);
            given += piece;
            sinceCut += piece.size();
            if (rng.bounded(20) == 0 && pane.length() > 200) {
                // An edit near the end, after every line a cut fell inside.
                const qsizetype pos = pane.length() - 1 - rng.bounded(60);
                pane.applyUserEdit(pos, 1, "\r");
                given = cut + pane.text();
            }
            if (sinceCut > cutEvery) {
                // n is below the length, so at least one byte stays, and n may be 0.
                const qsizetype n = rng.bounded(int(pane.length()));
                cut += pane.text().left(n);
                pane.cutFront(n);
                sinceCut = 0;
            }
            if (rng.bounded(4) == 0) {
                QCOMPARE(pane.levelLineCount(width), referenceLineCount(given, width));
                QCOMPARE(pane.lineCount(width), referenceLineCount(pane.text(), width));
                // What is cut whole leaves the lines of the text as it stands,
                // give or take the line a cut fell inside.
                QVERIFY(qAbs(pane.levelLineCount(width) - pane.linesCut() - pane.lineCount(width)) <= 1);
            }
        }
        // countAsCut adds lines to the level count without any text, here five beyond the
        // reference.
        pane.countAsCut(5);
        QCOMPARE(pane.levelLineCount(width), referenceLineCount(given, width) + 5);
        // setText starts afresh: ab CR LF counts 2 by the reference rule, and no lines count as
        // cut.
        pane.setText("ab\r\n");
        QCOMPARE(pane.levelLineCount(width), 2);
        QCOMPARE(pane.linesCut(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPaneRendering)
#include "tst_panerendering.moc"
