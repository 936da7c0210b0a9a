// The caret and the selection of a pane, without a screen: the moving and
// editing keys on a text laid out in rows of a fixed number of columns.

#include "display/panecursor.h"
#include "display/panelayout.h"
#include "display/panetext.h"

#include <QtTest>

namespace {

using Move = PaneCursor::Move;
using Erase = PaneCursor::Erase;

// A pane's text, its rows and its caret, kept up to date as the pane widget
// keeps them.
struct Pane {
    PaneText text;
    PaneLayout layout;
    // The cursor is built on references to text and layout, so those two members must stay
    // declared above it: members are constructed in declaration order, and reordering them would
    // hand the cursor unconstructed objects.
    PaneCursor cursor{text, layout};

    // Columns are set before the text so that the first catchUp, which sees a reset, lays the text
    // out in rows of that width.
    explicit Pane(const QByteArray &bytes, int columns = 10)
    {
        layout.setColumns(columns);
        text.setText(bytes);
        catchUp();
    }
    // Pending changes are taken once per call: a reset rebuilds every row and starts the cursor
    // afresh, any other change relays only rows from dirtyFrom on. The layout is refreshed before
    // the cursor follows, and caretToEnd is passed so that a change which sent the caret to the
    // end can drop the selection.
    void catchUp()
    {
        const PaneText::Changes changes = text.takeChanges();
        if (changes.reset) {
            layout.reset(text.text(), text.front());
            cursor.start();
        } else {
            layout.update(text.text(), text.front(), changes.dirtyFrom);
        }
        cursor.follow(changes.caretToEnd);
    }
    // Positions counted from the start of the text as it now stands.
    qint64 caret() const { return cursor.caret() - text.front(); }
    // Cursor positions are absolute and keep counting while the front is cut, so front is
    // subtracted: in "ABCDEFGH" with the caret at 5, cutting two bytes leaves caret() at 3.
    qint64 anchor() const { return cursor.anchor() - text.front(); }
    // With an anchor, the caret first jumps to it without selecting and then moves to pos
    // selecting, so put(5, 2) selects "CDE"; an anchor of -1 is a plain move that drops any
    // selection.
    void put(qint64 pos, qint64 anchor = -1)
    {
        if (anchor >= 0)
            cursor.moveTo(text.front() + anchor, false);
        cursor.moveTo(text.front() + pos, anchor >= 0);
    }
};

// "abcdefghijklmno" CR LF "xy" in rows of ten: "abcdefghij", "klmno", "xy".
const QByteArray wrapped = "abcdefghijklmno\r\nxy";

} // namespace

// QTest columns and QFETCH need the enum types registered as metatypes.
Q_DECLARE_METATYPE(Move)
Q_DECLARE_METATYPE(Erase)

class TestPaneCursor : public QObject
{
    Q_OBJECT
private slots:
    // QTest fills each slot ending in _data with rows and runs the slot of the same name once per
    // row.
    void moves_data();
    void moves();
    void upAndDownKeepTheColumn_data();
    void upAndDownKeepTheColumn();
    void endOfAWrappedRowShowsOnIt();
    void insidePairStandsBeforeIt_data();
    void insidePairStandsBeforeIt();
    void positionAt_data();
    void positionAt();
    void selectWordAt_data();
    void selectWordAt();
    void edits_data();
    void edits();
    void followsTheText_data();
    void followsTheText();
};

void TestPaneCursor::moves_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("anchor");   // -1: no selection before the move
    QTest::addColumn<Move>("move");
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("anchorAfter");

    // In wrapped, "a" to "o" are 0 to 14, CR LF is 15 and 16, "xy" is 17 and 18, and the end is
    // 19; moving right from the CR passes both bytes and lands at 17.
    QTest::newRow("right over a pair") << wrapped << 15 << -1 << Move::Right << false << 17 << 17;
    QTest::newRow("left over a pair") << wrapped << 17 << -1 << Move::Left << false << 15 << 15;
    QTest::newRow("right at the end stays") << wrapped << 19 << -1 << Move::Right << false << 19 << 19;
    QTest::newRow("left at the start stays") << wrapped << 0 << -1 << Move::Left << false << 0 << 0;
    QTest::newRow("right over a lone CR") << QByteArray("a\rb") << 1 << -1 << Move::Right << false << 2 << 2;
    QTest::newRow("home of a wrapped row") << wrapped << 13 << -1 << Move::RowStart << false << 10 << 10;
    // Row end from 3 stops at 10, the wrap point, but on the unwrapped row "klmno" it stops at 15,
    // before the CR.
    QTest::newRow("end of the first row") << wrapped << 3 << -1 << Move::RowEnd << false << 10 << 10;
    QTest::newRow("end of a line") << wrapped << 12 << -1 << Move::RowEnd << false << 15 << 15;
    QTest::newRow("down keeps the column") << wrapped << 3 << -1 << Move::Down << false << 13 << 13;
    // From 13, column 3 of "klmno", down meets "xy", which is only two columns wide, so the caret
    // goes to that row's end at 19.
    QTest::newRow("down onto a short row") << wrapped << 13 << -1 << Move::Down << false << 19 << 19;
    QTest::newRow("down from the last row: the end") << wrapped << 18 << -1 << Move::Down << false << 19 << 19;
    QTest::newRow("up from the last row") << wrapped << 18 << -1 << Move::Up << false << 11 << 11;
    QTest::newRow("up from the first row: the start") << wrapped << 4 << -1 << Move::Up << false << 0 << 0;
    // With two rows a page, from 1 (row 0, column 1) page down lands on row 2, column 1, which is
    // 18.
    QTest::newRow("page down, two rows a page") << wrapped << 1 << -1 << Move::PageDown << false << 18 << 18;
    QTest::newRow("page up, two rows a page") << wrapped << 18 << -1 << Move::PageUp << false << 1 << 1;
    QTest::newRow("start of the text") << wrapped << 18 << -1 << Move::Start << false << 0 << 0;
    QTest::newRow("end of the text") << wrapped << 2 << -1 << Move::End << false << 19 << 19;
    // ", " and runs of blanks are skipped, and "_" counts as part of a word, so from 0 the caret
    // reaches 4 at "cd_e", and from 5 it reaches 10 at "f".
    QTest::newRow("word right") << QByteArray("ab, cd_e  f") << 0 << -1 << Move::WordRight << false << 4 << 4;
    QTest::newRow("word right from inside a word") << QByteArray("ab, cd_e  f") << 5 << -1 << Move::WordRight
                                                   << false << 10 << 10;
    QTest::newRow("word left") << QByteArray("ab, cd_e  f") << 10 << -1 << Move::WordLeft << false << 4 << 4;
    // A CR LF pair is passed like a blank, so word moves cross "\r\n\r\n" whole.
    QTest::newRow("word left over a pair") << QByteArray("ab\r\n\r\ncd") << 6 << -1 << Move::WordLeft << false << 0
                                           << 0;
    QTest::newRow("word right over a pair") << QByteArray("ab\r\n\r\ncd") << 0 << -1 << Move::WordRight << false
                                            << 6 << 6;
    QTest::newRow("select right keeps the anchor") << wrapped << 15 << -1 << Move::Right << true << 17 << 15;
    QTest::newRow("select down from a selection") << wrapped << 3 << 1 << Move::Down << true << 13 << 1;
    // Without select, the selection 1..3 is dropped and the caret moves one left from 3.
    QTest::newRow("a move without select drops it") << wrapped << 3 << 1 << Move::Left << false << 2 << 2;
}

void TestPaneCursor::moves()
{
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(int, anchor);
    QFETCH(Move, move);
    QFETCH(bool, select);
    QFETCH(int, to);
    QFETCH(int, anchorAfter);
    Pane p(text);
    p.put(from, anchor);
    // The 2 is the number of rows a page holds, which the page rows above count on.
    p.cursor.move(move, select, 2);
    QCOMPARE(p.caret(), qint64(to));
    QCOMPARE(p.anchor(), qint64(anchorAfter));
}

// The column a run of up and down moves started in is kept through rows
// too short for it, and forgotten by any other move.
void TestPaneCursor::upAndDownKeepTheColumn_data()
{
    QTest::addColumn<QList<Move>>("moves");
    QTest::addColumn<int>("to");
    // "abcdefgh" CR LF "xy" CR LF "123456789": column 7 of the first line.
    QTest::newRow("down, down") << QList<Move>{Move::Down, Move::Down} << 21;
    QTest::newRow("down, down, up, up") << QList<Move>{Move::Down, Move::Down, Move::Up, Move::Up} << 7;
    // Left from 12 gives 11, column 1, so the next down keeps that column instead: 14 + 1 = 15.
    QTest::newRow("down, left, down") << QList<Move>{Move::Down, Move::Left, Move::Down} << 15;
}

void TestPaneCursor::upAndDownKeepTheColumn()
{
    QFETCH(QList<Move>, moves);
    QFETCH(int, to);
    Pane p("abcdefgh\r\nxy\r\n123456789");
    p.put(7);
    for (const Move m : moves)
        p.cursor.move(m, false, 5);
    QCOMPARE(p.caret(), qint64(to));
}

// End on a wrapped row leaves the caret at the wrap point, which is also the
// start of the next row: it shows at the end of the row it came from, and a
// move from there counts from that row.
void TestPaneCursor::endOfAWrappedRowShowsOnIt()
{
    Pane p(wrapped);
    p.put(3);
    QCOMPARE(p.cursor.caretRow(), qint64(0));
    p.cursor.move(Move::RowEnd, false, 5);
    QCOMPARE(p.caret(), qint64(10));
    QCOMPARE(p.cursor.caretRow(), qint64(0));
    p.cursor.move(Move::RowStart, false, 5);
    QCOMPARE(p.caret(), qint64(0));
    // The same position put there plainly stands on the next row.
    p.put(10);
    QCOMPARE(p.cursor.caretRow(), qint64(1));
}

void TestPaneCursor::insidePairStandsBeforeIt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("caret");
    // Position 3 falls between CR and LF, so the caret stands at 2, before the pair; out-of-range
    // positions are clamped to 0 and the text's length.
    QTest::newRow("between CR and LF") << QByteArray("AB\r\nC") << 3 << 2;
    QTest::newRow("after the pair") << QByteArray("AB\r\nC") << 4 << 4;
    QTest::newRow("a lone LF is a character") << QByteArray("AB\nC") << 3 << 3;
    QTest::newRow("a lone CR is a character") << QByteArray("AB\rC") << 3 << 3;
    QTest::newRow("past the end") << QByteArray("AB") << 9 << 2;
    QTest::newRow("before the start") << QByteArray("AB") << -3 << 0;
}

void TestPaneCursor::insidePairStandsBeforeIt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pos);
    QFETCH(int, caret);
    Pane p(text);
    p.put(pos);
    QCOMPARE(p.caret(), qint64(caret));
}

void TestPaneCursor::positionAt_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("atRowEnd");
    QTest::newRow("a cell") << 1 << 3 << 13 << false;
    // Column 12 is past row 0's ten cells, giving 10. That position is both the end of row 0 and
    // the start of row 1, and atRowEnd tells which of the two was meant.
    QTest::newRow("past a wrapped row's end") << 0 << 12 << 10 << true;
    // Past "klmno" the row ends at a line break, not a wrap, so the position is 15, before the CR,
    // and atRowEnd stays false.
    QTest::newRow("past a line's end") << 1 << 9 << 15 << false;
    QTest::newRow("short last row") << 2 << 8 << 19 << false;
    // Rows above the text count as row 0 and rows below it as the last row, so row 7, column 1
    // gives 18.
    QTest::newRow("above the text") << -2 << 4 << 4 << false;
    QTest::newRow("below the text") << 7 << 1 << 18 << false;
    QTest::newRow("left of the text") << 1 << -5 << 10 << false;
}

void TestPaneCursor::positionAt()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, pos);
    QFETCH(bool, atRowEnd);
    Pane p(wrapped);
    // The flag starts as the opposite of the expected value, so the check fails unless positionAt
    // writes it.
    bool rowEnd = !atRowEnd;
    QCOMPARE(p.cursor.positionAt(row, column, &rowEnd) - p.text.front(), qint64(pos));
    QCOMPARE(rowEnd, atRowEnd);
}

void TestPaneCursor::selectWordAt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QByteArray>("selected");
    QTest::newRow("inside a word") << QByteArray("ab cd_2e f") << 4 << QByteArray("cd_2e");
    QTest::newRow("at its first letter") << QByteArray("ab cd_2e f") << 3 << QByteArray("cd_2e");
    // On a blank the single blank is selected, and on a CR LF pair both bytes are.
    QTest::newRow("on a blank") << QByteArray("ab cd") << 2 << QByteArray(" ");
    QTest::newRow("on a pair, the whole pair") << QByteArray("ab\r\ncd") << 2 << QByteArray("\r\n");
    // Bytes above 127 that are Latin-1 letters, as the row's name says, count as word characters.
    QTest::newRow("latin-1 letters") << QByteArray("x \xe9t\xe9 y") << 3 << QByteArray("\xe9t\xe9");
}

void TestPaneCursor::selectWordAt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pos);
    QFETCH(QByteArray, selected);
    Pane p(text);
    p.cursor.selectWordAt(p.text.front() + pos);
    QCOMPARE(p.cursor.selectedBytes(), selected);
    // After a word is selected, the caret stands at its end.
    QCOMPARE(p.cursor.caret(), p.cursor.selectionEnd());
}

void TestPaneCursor::edits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");   // -1: none
    QTest::addColumn<QString>("edit");   // "insert:<bytes>" or an erase
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<bool>("changed");

    QTest::newRow("typing at the end") << QByteArray("AB") << 2 << -1 << "insert:xy" << QByteArray("ABxy") << 4 << true;
    // Caret 3 with anchor 1 selects "BC", which "z" replaces, leaving the caret after it at 2.
    QTest::newRow("typing over a selection") << QByteArray("ABCD") << 3 << 1 << "insert:z" << QByteArray("AzD") << 2
                                             << true;
    QTest::newRow("line break is CR LF") << QByteArray("AB") << 1 << -1 << "insert:\r\n" << QByteArray("A\r\nB") << 3
                                         << true;
    // Backspace from 4 removes the whole CR LF pair, not just the LF, and the caret lands at 2.
    QTest::newRow("backspace over a pair") << QByteArray("AB\r\nC") << 4 << -1 << "previous" << QByteArray("ABC")
                                           << 2 << true;
    QTest::newRow("delete before a pair") << QByteArray("AB\r\nC") << 2 << -1 << "next" << QByteArray("ABC") << 2
                                          << true;
    // An erase with nothing to remove returns false and leaves the text as it was.
    QTest::newRow("backspace at the start") << QByteArray("AB") << 0 << -1 << "previous" << QByteArray("AB") << 0
                                            << false;
    QTest::newRow("delete at the end") << QByteArray("AB") << 2 << -1 << "next" << QByteArray("AB") << 2 << false;
    // With a selection, an erase removes only the selection ("BC"), not the character after it.
    QTest::newRow("erase a selection, not the next") << QByteArray("ABCD") << 1 << 3 << "next" << QByteArray("AD")
                                                     << 1 << true;
    // From 5 in "ab cde", "cd" is erased back to the word start; forward from 1 in "ab cde f", "b
    // " is erased up to the next word's start at 3.
    QTest::newRow("erase to the word start") << QByteArray("ab cde") << 5 << -1 << "word start"
                                             << QByteArray("ab e") << 3 << true;
    QTest::newRow("erase to the word end") << QByteArray("ab cde f") << 1 << -1 << "word end"
                                           << QByteArray("acde f") << 1 << true;
    // Erasing "x" puts the CR next to the LF, turning them into a pair, so the caret, which would
    // stand at 2 inside the pair, stands before it at 1.
    QTest::newRow("a CR that meets an LF") << QByteArray("A\rx\nB") << 3 << -1 << "previous"
                                           << QByteArray("A\r\nB") << 1 << true;
    QTest::newRow("nothing in place of nothing") << QByteArray("AB") << 1 << -1 << "insert:" << QByteArray("AB") << 1
                                                 << false;
}

void TestPaneCursor::edits()
{
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    QFETCH(QString, edit);
    QFETCH(QByteArray, result);
    QFETCH(int, caretAfter);
    QFETCH(bool, changed);
    Pane p(text);
    p.put(caret, anchor);
    bool didChange = false;
    if (edit.startsWith(QLatin1String("insert:")))
        didChange = p.cursor.replaceSelection(edit.mid(7).toLatin1());
    else if (edit == QLatin1String("previous"))
        didChange = p.cursor.erase(Erase::PreviousCharacter);
    else if (edit == QLatin1String("next"))
        didChange = p.cursor.erase(Erase::NextCharacter);
    else if (edit == QLatin1String("word start"))
        didChange = p.cursor.erase(Erase::WordStart);
    else if (edit == QLatin1String("word end"))
        didChange = p.cursor.erase(Erase::WordEnd);
    else
        QFAIL("unknown edit");
    // The text is changed as soon as the call returns; the caret is checked only after catchUp,
    // where the cursor follows the changes.
    QCOMPARE(didChange, changed);
    QCOMPARE(p.text.text(), result);
    p.catchUp();
    QCOMPARE(p.caret(), qint64(caretAfter));
    // Every edit in the table, whether or not it changed the text, ends with no selection.
    QVERIFY(!p.cursor.hasSelection());
}

// The caret and the selection stay on the characters they stood on while
// the text is cut at its start and grows at its end; a change that moves
// the caret to the end takes the selection away.
void TestPaneCursor::followsTheText_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<int>("caret");
    // put(5, 2) selects "CDE" in "ABCDEFGH". An append past it keeps both the selection and the
    // caret; a cut of 2 moves the relative caret to 3.
    QTest::newRow("append") << "append" << QByteArray("CDE") << 5;
    QTest::newRow("cut before the selection") << "cut 2" << QByteArray("CDE") << 3;
    // Cutting 3 bytes removes "C" from the selection, leaving "DE" with the caret at 2. Cutting 6
    // removes the whole selection, leaving nothing selected and the caret at the new front, 0.
    QTest::newRow("cut into the selection") << "cut 3" << QByteArray("DE") << 2;
    QTest::newRow("cut past the selection") << "cut 6" << QByteArray() << 0;
    QTest::newRow("caret to the end") << "to end" << QByteArray() << 8;
    // setText is a reset, so catchUp restarts the cursor at 0 with no selection.
    QTest::newRow("set anew") << "set" << QByteArray() << 0;
}

void TestPaneCursor::followsTheText()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, selected);
    QFETCH(int, caret);
    Pane p("ABCDEFGH");
    p.put(5, 2);
    if (change == QLatin1String("append"))
        p.text.applyUserEdit(8, 0, "IJ");
    else if (change.startsWith(QLatin1String("cut ")))
        p.text.cutFront(change.mid(4).toInt());
    else if (change == QLatin1String("to end"))
        p.text.moveCaretToEnd();
    else if (change == QLatin1String("set"))
        p.text.setText("new");
    p.catchUp();
    QCOMPARE(p.cursor.selectedBytes(), selected);
    QCOMPARE(p.caret(), qint64(caret));
}

QTEST_GUILESS_MAIN(TestPaneCursor)
#include "tst_panecursor.moc"
