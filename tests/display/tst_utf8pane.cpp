// The panes read as UTF-8: received characters cut between reads, rows and
// line counts by columns, the caret by characters, the backspace rule and
// cuts by whole characters; and with UTF-8 off, one character per byte.
#include "display/linecounter.h"
#include "display/panecharacters.h"
#include "display/panecursor.h"
#include "display/panelayout.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "display/utf8text.h"
#include "scriptedprompts.h"
#include "transfer/commlog.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

struct Panes {
    PaneText left, right;
    TerminalOptions options;
    ScriptedPrompts prompts;
    PaneRenderer renderer{left, right, options};
    CommLog log{prompts};
    ReceivePipeline pipeline{renderer, log, prompts, options};

    explicit Panes(bool utf8)
    {
        options.levelPanes = false;
        options.utf8 = utf8;
        left.setUtf8(utf8);
        right.setUtf8(utf8);
    }
};

// The rows of a text worked out afresh, each as its start and length.
QList<QPair<qint64, qint64>> rowsOf(const PaneLayout &layout)
{
    QList<QPair<qint64, qint64>> rows;
    for (qint64 r = 0; r < layout.rowCount(); ++r)
        rows.append({layout.row(r).start, layout.row(r).length});
    return rows;
}

QList<QPair<qint64, qint64>> freshRows(const PaneText &pane, int columns)
{
    PaneLayout layout;
    layout.setUtf8(true);
    layout.setColumns(columns);
    layout.reset(pane.text(), pane.front());
    return rowsOf(layout);
}

// Characters of every class, as bytes.
const QByteArray samples[] = {
    "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE6\x97\xA5", "e\xCC\x81", "\x80", "\xFF",
    "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\r\n", "\r", "\t",
};

QByteArray randomUtf8(QRandomGenerator &rng, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += samples[rng.bounded(int(std::size(samples)))];
    return bytes;
}

} // namespace

class TestUtf8Pane : public QObject
{
    Q_OBJECT
private slots:
    // Each class of character, between two ASCII letters, cut into two reads
    // at every byte: the pane ends up with every byte as received, never
    // holds the start of a character waiting for its end, and shows the
    // characters, an invalid byte as U+FFFD, in their columns.
    void everyClassCutAtEveryBoundary_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("columns");
        QTest::newRow("1 byte") << QByteArray("A") << QStringLiteral("A") << 1;
        QTest::newRow("2 bytes") << QByteArray("\xC3\xA9") << QStringLiteral("\u00E9") << 1;
        QTest::newRow("3 bytes") << QByteArray("\xE2\x82\xAC") << QStringLiteral("\u20AC") << 1;
        QTest::newRow("4 bytes") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600") << 2;
        QTest::newRow("wide") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC") << QStringLiteral("\u65E5\u672C") << 4;
        QTest::newRow("combining") << QByteArray("e\xCC\x81") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("invalid lead") << QByteArray("\xFF") << QStringLiteral("\uFFFD") << 1;
        QTest::newRow("lone continuation") << QByteArray("\x80\xBF") << QStringLiteral("\uFFFD\uFFFD") << 2;
        QTest::newRow("overlong 2") << QByteArray("\xC0\xAF") << QStringLiteral("\uFFFD\uFFFD") << 2;
        QTest::newRow("overlong 3") << QByteArray("\xE0\x80\xAF") << QStringLiteral("\uFFFD\uFFFD\uFFFD") << 3;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD") << 3;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString(4, QChar(0xFFFD)) << 4;
        QTest::newRow("cut short") << QByteArray("\xE2\x82") << QStringLiteral("\uFFFD\uFFFD") << 2;
        QTest::newRow("line break") << QByteArray("\xC3\xA9\r\n\xC3\xA9") << QStringLiteral("\u00E9\n\u00E9") << 2;
    }
    void everyClassCutAtEveryBoundary()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(int, columns);
        const QByteArray stream = "x" + bytes + "y";
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            Panes p(true);
            p.pipeline.showReceived(stream.first(cut));
            QCOMPARE(Utf8::incompleteTail(p.right.text()), qsizetype(0));
            QVERIFY(stream.startsWith(p.right.text()));
            p.pipeline.showReceived(stream.sliced(cut));
            QCOMPARE(p.right.text(), stream);
            QCOMPARE(PaneCharacters::toDisplay(p.right.text(), true), QLatin1Char('x') + shown + QLatin1Char('y'));
            if (!bytes.contains('\r')) {
                PaneLayout layout;
                layout.setUtf8(true);
                layout.setColumns(80);
                layout.reset(p.right.text(), p.right.front());
                QCOMPARE(layout.rowCount(), qint64(1));
                QCOMPARE(layout.row(0).length, qint64(stream.size()));
                QCOMPARE(Utf8::columns(p.right.text()), qsizetype(columns + 2));
            }
        }
    }

    // The start of a character held back when the port closes shows then,
    // as invalid bytes; nothing is lost.
    void heldBytesShowWhenThePortCloses()
    {
        Panes p(true);
        p.pipeline.showReceived("ok\xE2\x82");
        QCOMPARE(p.right.text(), QByteArray("ok"));
        p.pipeline.finish();
        QCOMPARE(p.right.text(), QByteArray("ok\xE2\x82"));
    }

    // With UTF-8 off every byte value is one character, received and shown
    // as it came, and the screen form gives the bytes back.
    void allByteValuesRoundTripWithUtf8Off()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b) {
            if (b != '\b')   // a backspace is carried out, not shown
                all += char(b);
        }
        Panes p(false);
        for (qsizetype at = 0; at < all.size(); at += 7)
            p.pipeline.showReceived(all.mid(at, 7));
        QCOMPARE(p.right.text(), all);
        QByteArray every;
        for (int b = 0; b < 256; ++b)
            every += char(b);
        // CR LF shows as one line break, so CR and LF stand apart here.
        every.replace("\r\n", "\r.\n");
        const QString shown = PaneCharacters::toDisplay(every);
        QCOMPARE(shown.size(), every.size());
        QCOMPARE(PaneCharacters::fromDisplay(shown), every);
        QCOMPARE(PaneCharacters::toDisplay(every, false), shown);
        PaneLayout layout;
        layout.setColumns(16);
        layout.reset(every, 0);
        QCOMPARE(layout.rowCount(), qint64((every.size() + 15) / 16));
        for (qint64 r = 0; r + 1 < layout.rowCount(); ++r)
            QCOMPARE(layout.row(r).length, qint64(16));
    }

    // Rows hold characters up to their columns; a wide character that does
    // not fit starts the next row.
    void rowsWrapByColumns_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("rows");
        const QByteArray wide3 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";   // three wide characters
        QTest::newRow("wide, 4") << wide3 << 4 << QStringList{QStringLiteral("\u65E5\u672C"), QStringLiteral("\u8A9E")};
        QTest::newRow("wide, 5") << wide3 << 5 << QStringList{QStringLiteral("\u65E5\u672C"), QStringLiteral("\u8A9E")};
        QTest::newRow("wide, 6") << wide3 << 6 << QStringList{QStringLiteral("\u65E5\u672C\u8A9E")};
        QTest::newRow("wide after one") << QByteArray("ab\xE6\x97\xA5") << 3
                                        << QStringList{QStringLiteral("ab"), QStringLiteral("\u65E5")};
        QTest::newRow("wide in one column") << QByteArray("\xE6\x97\xA5z") << 1
                                            << QStringList{QStringLiteral("\u65E5"), QStringLiteral("z")};
        QTest::newRow("combining stays") << QByteArray("abe\xCC\x81") << 3 << QStringList{QStringLiteral("abe\u0301")};
        QTest::newRow("two bytes, one column") << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9") << 2
                                               << QStringList{QStringLiteral("\u00E9\u00E9"), QStringLiteral("\u00E9")};
        QTest::newRow("invalid bytes") << QByteArray("\xFF\xFE\x80") << 2
                                       << QStringList{QStringLiteral("\uFFFD\uFFFD"), QStringLiteral("\uFFFD")};
        QTest::newRow("lines") << QByteArray("\xC3\xA9\r\n\xE6\x97\xA5\r\n") << 2
                               << QStringList{QStringLiteral("\u00E9"), QStringLiteral("\u65E5"), QString()};
    }
    void rowsWrapByColumns()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);
        PaneLayout layout;
        layout.setUtf8(true);
        layout.setColumns(columns);
        layout.reset(text, 100);
        QStringList shown;
        for (qint64 r = 0; r < layout.rowCount(); ++r) {
            const PaneLayout::Row row = layout.row(r);
            shown << PaneCharacters::toDisplay(QByteArrayView(text).sliced(row.start - 100, row.length), true);
            QCOMPARE(layout.rowOf(row.start), r);
        }
        QCOMPARE(shown, rows);
    }

    // However the text moves on (appends that cut characters and CR LF
    // pairs, cuts at the start, edits, a switch of UTF-8), the layout
    // followed step by step is the layout worked out afresh.
    void layoutFollowsTheText_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 1u << 3;
        QTest::newRow("pane width") << 2u << 42;
        QTest::newRow("one column") << 3u << 1;
    }
    void layoutFollowsTheText()
    {
        QFETCH(quint32, seed);
        QFETCH(int, columns);
        QRandomGenerator rng(seed);
        PaneText pane;
        pane.setUtf8(true);
        PaneLayout layout;
        layout.setUtf8(true);
        layout.setColumns(columns);
        layout.reset(pane.text(), pane.front());
        for (int i = 0; i < 1500; ++i) {
            const int kind = rng.bounded(20);
            if (kind < 10) {
                // Bytes as a read brings them: any piece of the stream.
                const QByteArray more = randomUtf8(rng, rng.bounded(8));
                pane.append(more.first(rng.bounded(int(more.size()) + 1)));
            } else if (kind < 13) {
                pane.cutFront(rng.bounded(12));
            } else if (kind < 15) {
                pane.removeLast();
            } else {
                const qsizetype pos = rng.bounded(int(pane.length()) + 1);
                pane.applyUserEdit(pos, rng.bounded(3), randomUtf8(rng, rng.bounded(2)));
            }
            if (rng.bounded(3) != 0)
                continue;
            const PaneText::Changes changes = pane.takeChanges();
            if (changes.reset)
                layout.reset(pane.text(), pane.front());
            else
                layout.update(pane.text(), pane.front(), changes.dirtyFrom);
            QCOMPARE(rowsOf(layout), freshRows(pane, columns));
        }
        // ASCII text (lone CRs, tabs and escapes included) and bytes that
        // start no character are laid out as one character per byte.
        QByteArray ascii;
        for (int i = 0; i < 3000; ++i)
            ascii += "ab\r\n\r\t\x1b\x80\xC1\xF5\xFFxyz"[rng.bounded(14)];
        PaneLayout chars, bytes;
        chars.setUtf8(true);
        for (PaneLayout *l : {&chars, &bytes}) {
            l->setColumns(columns);
            l->reset(ascii, 0);
        }
        QCOMPARE(rowsOf(chars), rowsOf(bytes));
    }

    // Line counts for levelling go by columns: a wide character counts two.
    void levelCountsColumns_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("utf8Lines");
        QTest::addColumn<qint64>("byteLines");
        const QByteArray wide = "\xE6\x97\xA5";
        QTest::newRow("empty") << QByteArray() << 4 << qint64(1) << qint64(1);
        QTest::newRow("ascii") << QByteArray("abcdefghij") << 4 << qint64(3) << qint64(3);
        QTest::newRow("three wide in four") << wide.repeated(3) << 4 << qint64(2) << qint64(3);
        QTest::newRow("14 wide in 42") << wide.repeated(14) << 42 << qint64(2) << qint64(2);
        QTest::newRow("15 wide in 42") << wide.repeated(15) << 42 << qint64(2) << qint64(3);
        QTest::newRow("21 wide in 42") << wide.repeated(21) << 42 << qint64(2) << qint64(3);
        QTest::newRow("22 wide in 42") << wide.repeated(22) << 42 << qint64(2) << qint64(3);
        QTest::newRow("23 wide in 42") << wide.repeated(23) << 42 << qint64(3) << qint64(3);
        QTest::newRow("e acute x 41 in 41") << QByteArray("\xC3\xA9").repeated(41) << 41 << qint64(2) << qint64(3);
        QTest::newRow("wide lines") << (wide + "\r\n").repeated(3) << 42 << qint64(4) << qint64(4);
        QTest::newRow("combining") << QByteArray("e\xCC\x81").repeated(5) << 4 << qint64(2) << qint64(4);
    }
    void levelCountsColumns()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        QFETCH(qint64, utf8Lines);
        QFETCH(qint64, byteLines);
        PaneText pane;
        pane.append(text);
        QCOMPARE(pane.levelLineCount(width), byteLines);
        pane.setUtf8(true);
        QCOMPARE(pane.levelLineCount(width), utf8Lines);
        QCOMPARE(pane.lineCount(width), utf8Lines);
        pane.setUtf8(false);
        QCOMPARE(pane.levelLineCount(width), byteLines);
    }

    // The counter followed through appends in pieces and edits counts as the
    // text counted afresh; on ASCII text and bytes that start no character it
    // counts as one byte a character.
    void lineCountFollowsTheText()
    {
        QRandomGenerator rng(11);
        for (const int width : {1, 4, 42}) {
            PaneText pane;
            pane.setUtf8(true);
            for (int i = 0; i < 600; ++i) {
                if (rng.bounded(4) == 0) {
                    const qsizetype pos = rng.bounded(int(pane.length()) + 1);
                    pane.applyUserEdit(pos, rng.bounded(3), randomUtf8(rng, rng.bounded(2)));
                } else {
                    const QByteArray more = randomUtf8(rng, rng.bounded(6));
                    pane.append(more.first(rng.bounded(int(more.size()) + 1)));
                }
                if (rng.bounded(2))
                    continue;
                LineCounter fresh;
                fresh.setUtf8(true);
                QCOMPARE(pane.lineCount(width), fresh.count(pane.text(), width));
            }
            QByteArray ascii;
            for (int i = 0; i < 3000; ++i)
                ascii += "ab\r\n\r\x1b\x80\xC1\xF5\xFFxyz"[rng.bounded(13)];
            LineCounter bytes, chars;
            chars.setUtf8(true);
            QCOMPARE(chars.count(ascii, width), bytes.count(ascii, width));
        }
    }

    // Levelling sees the right pane's columns: 15 wide characters (45
    // bytes, 30 columns) fit in one line of 42 columns read as UTF-8, and
    // take two read as bytes, so the left pane is padded by one line or two.
    void levellingCountsWideCharacters_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("leftAfter");
        QTest::newRow("UTF-8") << true << QByteArray("\r\n");
        QTest::newRow("bytes") << false << QByteArray("\r\n\r\n");
    }
    void levellingCountsWideCharacters()
    {
        QFETCH(bool, utf8);
        QFETCH(QByteArray, leftAfter);
        Panes p(utf8);
        p.options.levelPanes = true;
        p.pipeline.showReceived(QByteArray("\xE6\x97\xA5").repeated(15));
        QCOMPARE(p.left.text(), leftAfter);
    }

    // The caret steps over whole characters; a row's columns map to
    // positions with a wide character taking two.
    void caretMovesByCharacters()
    {
        PaneText pane;
        pane.setUtf8(true);
        const QByteArray text = "a\xE6\x97\xA5\xC3\xA9\xF0\x9F\x98\x80" "b\r\nc";
        pane.append(text);
        PaneLayout layout;
        layout.setUtf8(true);
        layout.setColumns(80);
        layout.reset(pane.text(), pane.front());
        PaneCursor cursor(pane, layout);
        const QList<qint64> stops = {0, 1, 4, 6, 10, 11, 13, 14};
        for (qsizetype i = 1; i < stops.size(); ++i) {
            cursor.move(PaneCursor::Move::Right, false, 1);
            QCOMPARE(cursor.caret(), stops[i]);
        }
        for (qsizetype i = stops.size() - 2; i >= 0; --i) {
            cursor.move(PaneCursor::Move::Left, false, 1);
            QCOMPARE(cursor.caret(), stops[i]);
        }
        // Columns: a, two for U+65E5, e acute, two for U+1F600, b
        // A click on the middle edge of a wide character goes after it.
        const QList<QPair<int, qint64>> cells = {{0, 0}, {1, 1}, {2, 4}, {3, 4}, {4, 6}, {5, 10}, {6, 10}, {7, 11}, {9, 11}};
        for (const auto &[column, pos] : cells)
            QCOMPARE(cursor.positionAt(0, column), pos);
        QCOMPARE(cursor.columnOf(0, 6), qint64(4));
        // A position inside a character stands before it.
        cursor.moveTo(2, false);
        QCOMPARE(cursor.caret(), qint64(1));
        // Down keeps the column as shown.
        cursor.moveTo(6, false);
        cursor.move(PaneCursor::Move::Down, false, 1);
        QCOMPARE(cursor.caret(), qint64(14));
        // Erasing the character before the caret erases all its bytes.
        cursor.moveTo(10, false);
        QVERIFY(cursor.erase(PaneCursor::Erase::PreviousCharacter));
        QCOMPARE(pane.text(), QByteArray("a\xE6\x97\xA5\xC3\xA9" "b\r\nc"));
        // Letters past ASCII belong to the word: "a", U+65E5, e acute, "b".
        cursor.selectWordAt(1);
        QCOMPARE(cursor.selectionStart(), qint64(0));
        QCOMPARE(cursor.selectionEnd(), qint64(7));
    }

    // A backspace erases one character; a cut at the start never splits one.
    void backspaceAndCutTakeWholeCharacters_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("first erases the last") << true << QByteArray("a\xC3\xA9") << QByteArray("\b") << QByteArray("a");
        QTest::newRow("first erases wide") << true << QByteArray("a\xE6\x97\xA5") << QByteArray("\bzz") << QByteArray("a");
        QTest::newRow("second drops the block") << true << QByteArray("a") << QByteArray("\xE6\x97\xA5\b") << QByteArray("a");
        QTest::newRow("within the block") << true << QByteArray("a") << QByteArray("xy\xF0\x9F\x98\x80\bz") << QByteArray("axyz");
        QTest::newRow("bytes, first erases a byte") << false << QByteArray("a\xC3\xA9") << QByteArray("\b") << QByteArray("a\xC3");
        QTest::newRow("bytes, within the block") << false << QByteArray("a") << QByteArray("xy\xC3\xA9\bz") << QByteArray("axy\xC3z");
    }
    void backspaceAndCutTakeWholeCharacters()
    {
        QFETCH(bool, utf8);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, after);
        Panes p(utf8);
        p.right.append(before);
        p.pipeline.showReceived(block);
        QCOMPARE(p.right.text(), after);

        PaneText pane;
        pane.setUtf8(utf8);
        pane.append("a\xE6\x97\xA5z");
        QCOMPARE(pane.cutFront(2), utf8 ? qsizetype(4) : qsizetype(2));
        QCOMPARE(pane.text(), utf8 ? QByteArray("z") : QByteArray("\x97\xA5z"));
    }

    // Copy gives the characters; pasted text goes in as UTF-8.
    void screenFormReadsUtf8()
    {
        const QByteArray text = "\xC3\xA9\xE2\x82\xAC\r\n\xE6\x97\xA5\x01\xFF";
        const QString shown = PaneCharacters::toDisplay(text, true);
        QCOMPARE(shown, QStringLiteral("\u00E9\u20AC\n\u65E5\u2401\uFFFD"));
        QCOMPARE(PaneCharacters::fromDisplay(shown.chopped(1), true), text.chopped(1));
        QCOMPARE(PaneCharacters::fromDisplay(QStringLiteral("\U0001F600"), true), QByteArray("\xF0\x9F\x98\x80"));
    }
};

QTEST_GUILESS_MAIN(TestUtf8Pane)
#include "tst_utf8pane.moc"
