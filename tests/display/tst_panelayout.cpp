/*
 * Checks that PaneLayout cuts pane text into display rows the way a plain reference does: a CR LF
 * pair ends a line, and every other byte takes a column, lone CR and LF included. Each line is
 * then cut into rows of the set width. Tables pin down rows and caret rows directly. A random run
 * drives a PaneText through appends, cuts, edits and width changes, feeds the layout the reset or
 * update that takeChanges calls for, and compares every row with the reference. A last test bounds
 * how much text the layout scans per append.
 */
#include "display/panelayout.h"
#include "display/panetext.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The rows of a text worked out the plain way: split at CR LF pairs, cut
// each line into pieces of `columns`.
struct ReferenceRow {
    // Position of the row's first byte, counted from the same origin as front, not from the start
    // of text.
    qint64 start;
    qint64 length;
    // True only on a line's last row; an empty line still gets one row, of length 0, with this
    // set.
    bool endsLine;
};

// Walks the text once and emits the line since lineStart in pieces at each CR LF pair and once at
// the end of the text. For "abcdefgh" with columns 4 the pieces start at 0 and 4, and only the
// second ends the line, since 4 + 4 >= 8. So a full last row adds no empty row after it.
QList<ReferenceRow> referenceRows(const QByteArray &text, qint64 front, int columns)
{
    QList<ReferenceRow> rows;
    qint64 lineStart = 0;
    for (qint64 i = 0;; ++i) {
        // A CR whose LF would lie past the end is not a pair, so a trailing CR stays a character
        // of the last line.
        const bool pair = i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n';
        if (!pair && i < text.size())
            continue;
        const qint64 length = i - lineStart;
        // The at == 0 term gives an empty line, between two pairs or after a final pair, its
        // single row.
        for (qint64 at = 0; at == 0 || at < length; at += columns)
            rows.append({front + lineStart + at, std::min<qint64>(columns, length - at), at + columns >= length});
        if (!pair)
            break;
        // This step and the loop's own ++i together skip both bytes of the pair.
        lineStart = i + 2;
        ++i;
    }
    return rows;
}

// QCOMPARE inside this helper returns only from the helper, so a caller that goes on afterwards
// must check QTest::currentTestFailed.
void compareRows(const PaneLayout &layout, const PaneText &pane)
{
    const QList<ReferenceRow> expected = referenceRows(pane.text(), pane.front(), layout.columns());
    QCOMPARE(layout.rowCount(), qint64(expected.size()));
    for (qint64 r = 0; r < expected.size(); ++r) {
        const PaneLayout::Row row = layout.row(r);
        QCOMPARE(row.start, expected[r].start);
        QCOMPARE(row.length, expected[r].length);
        QCOMPARE(row.endsLine, expected[r].endsLine);
    }
}

// Each byte is CR with chance one in eight, LF one in eight, otherwise a lowercase letter, so
// pairs, lone CRs, lone LFs and long runs all occur.
QByteArray randomBytes(QRandomGenerator &rng, int n)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        const int r = rng.bounded(8);
        bytes += r == 0 ? '\r' : r == 1 ? '\n' : char('a' + rng.bounded(26));
    }
    return bytes;
}

} // namespace

class TestPaneLayout : public QObject
{
    Q_OBJECT
private slots:
    void rowsOfATable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("rows");   // each row's characters; "|" after a row that ends its line
        QTest::newRow("empty") << QByteArray() << 4 << QStringList{"|"};
        QTest::newRow("one short line") << QByteArray("ab") << 4 << QStringList{"ab|"};
        QTest::newRow("exactly one row") << QByteArray("abcd") << 4 << QStringList{"abcd|"};
        QTest::newRow("wraps") << QByteArray("abcdefghij") << 4 << QStringList{"abcd", "efgh", "ij|"};
        QTest::newRow("CR LF ends a line") << QByteArray("ab\r\ncd") << 4 << QStringList{"ab|", "cd|"};
        QTest::newRow("ends with a pair") << QByteArray("ab\r\n") << 4 << QStringList{"ab|", "|"};
        QTest::newRow("pair after a full row") << QByteArray("abcd\r\ne") << 4 << QStringList{"abcd|", "e|"};
        QTest::newRow("lone CR and LF are characters") << QByteArray("a\rb\nc") << 4 << QStringList{"a\rb\n", "c|"};
        QTest::newRow("CR waiting for its LF") << QByteArray("ab\r") << 4 << QStringList{"ab\r|"};
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << 4 << QStringList{"\r|", "|"};
    }
    void rowsOfATable()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);
        PaneLayout layout;
        layout.setColumns(columns);
        // With front at 100 the row starts are absolute, and the loop below subtracts 100 to map
        // them back into text.
        layout.reset(text, 100);
        QStringList shown;
        for (qint64 r = 0; r < layout.rowCount(); ++r) {
            const PaneLayout::Row row = layout.row(r);
            QString s = QString::fromLatin1(text.mid(row.start - 100, row.length));
            if (row.endsLine)
                s += QLatin1Char('|');
            shown << s;
        }
        QCOMPARE(shown, rows);
    }

    // The caret's row: a wrap point belongs to the row it starts, the end of
    // a line to that line's last row.
    void rowOfACaret_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("row");
        // With columns 4 the rows are [0,4), then [4,8) ending the line, then [10,11). Position 4
        // starts the second row, and position 8, the end of a full row, stays on that row instead
        // of opening a new one.
        QTest::newRow("start") << QByteArray("abcdefgh\r\nx") << 0 << 0;
        QTest::newRow("wrap point") << QByteArray("abcdefgh\r\nx") << 4 << 1;
        QTest::newRow("end of a full last row") << QByteArray("abcdefgh\r\nx") << 8 << 1;
        QTest::newRow("after the pair") << QByteArray("abcdefgh\r\nx") << 10 << 2;
        QTest::newRow("end of the text") << QByteArray("abcdefgh\r\nx") << 11 << 2;
    }
    void rowOfACaret()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, pos);
        QFETCH(int, row);
        PaneLayout layout;
        layout.setColumns(4);
        layout.reset(text, 0);
        QCOMPARE(layout.rowOf(pos), qint64(row));
    }

    // However the text moves on (appends in pieces that split CR LF pairs,
    // cuts at the start, edits anywhere, a new width), the layout followed
    // step by step is the layout of the text as it stands.
    void followsTheTextStepByStep_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 1u << 3;
        QTest::newRow("pane width") << 2u << 42;
        QTest::newRow("one column") << 3u << 1;
    }
    void followsTheTextStepByStep()
    {
        QFETCH(quint32, seed);
        QFETCH(int, columns);
        QRandomGenerator rng(seed);
        PaneText pane;
        PaneLayout layout;
        layout.setColumns(columns);
        layout.reset(pane.text(), pane.front());
        for (int i = 0; i < 1500; ++i) {
            // Of twenty kinds, ten append, three cut at the start, two remove the last byte and
            // four edit; the last changes the width only one time in twenty.
            const int kind = rng.bounded(20);
            if (kind < 10)
                pane.append(randomBytes(rng, rng.bounded(30)));
            else if (kind < 13)
                pane.cutFront(rng.bounded(12));
            else if (kind < 15)
                pane.removeLast();
            else if (kind < 19) {
                // The position may equal the length, which makes the edit an insertion at the end.
                const qsizetype pos = rng.bounded(int(pane.length()) + 1);
                pane.applyUserEdit(pos, rng.bounded(3), randomBytes(rng, rng.bounded(3)));
            } else if (rng.bounded(20) == 0) {
                layout.setColumns(1 + rng.bounded(50));
            }
            // Two steps in three skip the check, so several changes pile up before one
            // takeChanges. A width set by setColumns in between is not among the pane's changes,
            // so the layout has to notice it by itself.
            if (rng.bounded(3) != 0)
                continue;
            const PaneText::Changes changes = pane.takeChanges();
            // reset rebuilds from scratch, while update is told through dirtyFrom the first
            // position the changes may touch.
            if (changes.reset)
                layout.reset(pane.text(), pane.front());
            else
                layout.update(pane.text(), pane.front(), changes.dirtyFrom);
            compareRows(layout, pane);
            // Stops at the first mismatch, since a failure inside compareRows only leaves
            // compareRows.
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A long pane that keeps receiving costs the layout only the new text.
    void appendsScanOnlyWhatArrived()
    {
        PaneText pane;
        // 20000 lines of 14 bytes, 280000 bytes in all.
        pane.append(QByteArray("line of text\r\n").repeated(20000));
        PaneLayout layout;
        layout.setColumns(42);
        layout.reset(pane.text(), pane.front());
        // Discards the changes from the initial append so the first update below sees only what
        // the loop does.
        pane.takeChanges();
        const qint64 before = layout.scanned();
        for (int i = 0; i < 100; ++i) {
            // The CR arrives alone and becomes a line end only with the next append.
            pane.append("more\r");
            pane.append("\nx");
            pane.cutFront(7);
            const PaneText::Changes changes = pane.takeChanges();
            layout.update(pane.text(), pane.front(), changes.dirtyFrom);
        }
        // Each round brings 7 new bytes against an allowance of 8, so rescanning the 280000-byte
        // text on any round would exceed the bound.
        QVERIFY2(layout.scanned() - before <= 100 * 8, qPrintable(QString::number(layout.scanned() - before)));
        compareRows(layout, pane);
    }
};

QTEST_GUILESS_MAIN(TestPaneLayout)
#include "tst_panelayout.moc"
