/*
 * Tests PaneEdit, a widget that shows the bytes held in its PaneText as wrapped rows of display
 * characters. Each case drives it with byte scripts, key events or mouse events, then compares
 * what it shows against PaneCharacters::toDisplay of the bytes it holds. Traffic flows one way:
 * the text is changed through pane(), and the cases call flush() so the screen has caught up
 * before they read shownText, shownRow or layout(). User input flows the other way, from key and
 * mouse events into the PaneText bytes. Cases that depend on geometry build a ShownPane, so the
 * pane has a known number of columns and rows on an exposed window.
 */
#include "display/ui/paneedit.h"
#include "display/panecharacters.h"

#include <QClipboard>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest>

namespace {

// Applies one step of a script to the pane's text: "a<bytes>" appends,
// "x" drops the last character, "c<n>" cuts n characters at the start,
// "s<bytes>" sets the whole text.
void step(PaneText &pane, const QByteArray &op)
{
    // mid(1) drops the step letter; for "x" the argument is empty and unused, and for "c3" toInt
    // gives 3 (a malformed count gives 0).
    const QByteArray arg = op.mid(1);
    // at(0) needs a non-empty step; every data row passes at least the letter.
    switch (op.at(0)) {
    case 'a': pane.append(arg); break;
    case 'x': pane.removeLast(); break;
    case 'c': pane.cutFront(arg.toInt()); break;
    case 's': pane.setText(arg); break;
    // QFAIL returns from this helper only; the failure is recorded, but the calling loop goes on
    // with its next step.
    default: QFAIL("unknown step");
    }
}

// Serves as the expected result: what the screen must show for a given byte text, used by the
// random-traffic and user-edit cases.
QString shownFor(const QByteArray &text)
{
    return PaneCharacters::toDisplay(text);
}

// Key_unknown with text makes the pane treat the press as a typed character rather than a named
// key; typing a character with no byte form after "A" gives "A?".
void typeCharacter(PaneEdit &pane, QChar ch)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&pane, &press);
}

// A pane on screen, a known number of columns wide.
struct ShownPane {
    // Declared before pane, so the window already exists when pane's initializer runs and parents
    // the pane to it.
    QWidget window;
    // Owned by window through Qt parenting and deleted with it; the struct never deletes it
    // itself.
    PaneEdit *pane = new PaneEdit(&window);

    explicit ShownPane(int columns = 10, int rows = 5)
    {
        // A monospace family at a fixed pixel size, so that the advance of '0' measured below is
        // the width of every cell.
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(13);
        pane->setFont(f);
        // With the scroll bar always on, its width is part of the chrome measured below and does
        // not appear later as text grows, which would change the column count.
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        window.resize(600, 400);
        window.show();
        // Sizes are read only after exposure, so the frame and scroll bar measured next are the
        // ones in effect.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QFontMetricsF fm(f);
        // The chrome is whatever the pane takes beyond its viewport: frame plus scroll bar.
        const QSize chrome = pane->size() - pane->viewport()->size();
        // Width is the cells plus 8 (the 4-pixel inset cellAt uses, on both sides), the chrome and
        // one spare pixel; caretMoves relies on this giving exactly 10 columns. Height is rows
        // times the rounded-up line spacing plus the same inset and chrome.
        pane->resize(int(std::ceil(columns * fm.horizontalAdvance(QLatin1Char('0')))) + 8 + chrome.width() + 1,
                     rows * int(std::ceil(fm.lineSpacing())) + 8 + chrome.height());
        // Key clicks in the caret tests must reach the pane; focus arrives with window activation,
        // so QTRY_VERIFY waits for it.
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
    }
    // The middle of the cell at a text position's row and column.
    QPoint cellAt(qint64 row, qint64 column) const
    {
        // x is a fifth of a cell into the column, so a click maps to the caret before that
        // character (cellAt(1, 3) gives 13). y is halfway down the row, counted from firstShownRow
        // so it holds after scrolling. With an 8-pixel advance, column 3 gives x = 4 + int(25.6) =
        // 29.
        const QFontMetricsF fm(pane->font());
        return QPoint(4 + int((column + 0.2) * fm.horizontalAdvance(QLatin1Char('0'))),
                      4 + int((row - pane->firstShownRow() + 0.5) * std::ceil(fm.lineSpacing())));
    }
};

} // namespace

// Each private slot is one test run by QTEST_MAIN; a slot ending in _data supplies the rows for
// the slot of the same name.
class TestPaneEdit : public QObject
{
    Q_OBJECT
private slots:
    // Each row is a script for step plus the expected screen. "cut inside a pair": "AB\r\nCD" cut
    // by 3 leaves "\nCD", whose LF has lost its CR and shows as a picture. Cut by 2, it leaves
    // "\r\nCD", still a line break.
    void showsTextAsLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("steps");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF is a line break") << QList<QByteArray>{"aAB\r\nCD"} << QStringLiteral("AB\nCD");
        // The CR comes in one append and the LF in the next; they must still join into one break.
        QTest::newRow("pair split between blocks") << QList<QByteArray>{"aA\r", "a\nB"} << QStringLiteral("A\nB");
        QTest::newRow("CR waiting for its LF") << QList<QByteArray>{"aA\r"} << QStringLiteral("A\u240D");
        QTest::newRow("lone LF and CR show as pictures") << QList<QByteArray>{"a\n\r\r\n"}
                                                         << QStringLiteral("\u240A\u240D\n");
        QTest::newRow("control characters") << QList<QByteArray>{QByteArray("a\0\x1b\x7f\x80\xe9", 6)}
                                            << QStringLiteral("\u2400\u241B\u2421\u20AC\u00E9");
        // removeLast takes only the LF, leaving a lone CR; the next row appends "\nZ" and the pair
        // forms again.
        QTest::newRow("backspace takes the LF of a pair") << QList<QByteArray>{"aOK\r\n", "x"}
                                                          << QStringLiteral("OK\u240D");
        QTest::newRow("backspace, then the LF again") << QList<QByteArray>{"aOK\r\n", "x", "a\nZ"}
                                                      << QStringLiteral("OK\nZ");
        QTest::newRow("cut inside a pair") << QList<QByteArray>{"aAB\r\nCD", "c3"} << QStringLiteral("\u240ACD");
        QTest::newRow("cut before a pair") << QList<QByteArray>{"aAB\r\nCD", "c2"} << QStringLiteral("\nCD");
        QTest::newRow("cut everything, then more") << QList<QByteArray>{"aAB", "c2", "aC\r\n"}
                                                   << QStringLiteral("C\n");
        QTest::newRow("set anew") << QList<QByteArray>{"aold\r\n", "snew\r\n", "a!"} << QStringLiteral("new\n!");
        // 95 characters wrap over several rows, yet shownText has no break until the CR LF, so
        // wrapping adds no newlines.
        QTest::newRow("long line wraps, no break") << QList<QByteArray>{"a" + QByteArray(95, 'w'), "a\r\n"}
                                                   << QString(95, u'w') + u'\n';
    }
    // The same steps give the same screen whether it catches up after each
    // step or once after all of them.
    void showsTextAsLines()
    {
        QFETCH(QList<QByteArray>, steps);
        QFETCH(QString, shown);
        // eachStep catches up after every step and atEnd only once, so incremental updates and a
        // single catch-up must agree.
        PaneEdit eachStep, atEnd;
        for (const QByteArray &op : steps) {
            step(eachStep.pane(), op);
            eachStep.flush();
            step(atEnd.pane(), op);
        }
        atEnd.flush();
        QCOMPARE(eachStep.shownText(), shown);
        QCOMPARE(atEnd.shownText(), shown);
        // The widget's own document text must match the shown text as well.
        QCOMPARE(atEnd.toPlainText(), shown);
    }

    // An append costs the screen only what arrived; the pane keeps no undo
    // history.
    void appendsDoNotResetTheScreen()
    {
        PaneEdit pane;
        pane.pane().append(QByteArray("first\r\n").repeated(1000));
        pane.flush();
        // Snapshot of the layout's scan counter before the small append.
        const qint64 scanned = pane.layout().scanned();
        pane.pane().append("second");
        pane.flush();
        // Adding six bytes may add only a handful to the counter, far below the 7000 bytes already
        // held, so flush scans what arrived rather than the whole text.
        QVERIFY2(pane.layout().scanned() - scanned <= 7, qPrintable(QString::number(pane.layout().scanned() - scanned)));
        QCOMPARE(pane.shownRow(0), QStringLiteral("first"));
        // The 1000 "first" lines come first, and the unterminated "second" is the last row.
        QCOMPARE(pane.shownRow(pane.layout().rowCount() - 1), QStringLiteral("second"));

        pane.setCaretPosition(pane.pane().length());
        typeCharacter(pane, u'z');
        QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Z after typing leaves "secondz" in place, since there is no history to undo.
        QVERIFY(pane.pane().text().endsWith("secondz"));
    }

    // Random traffic and user edits, the screen catching up at random
    // moments: it always shows the text as it stands.
    void screenFollowsRandomTraffic_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds keep each run repeatable.
        for (quint32 seed : {11u, 12u, 13u, 14u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void screenFollowsRandomTraffic()
    {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        PaneEdit pane;
        for (int i = 0; i < 3000; ++i) {
            // kind runs 0–21: 0–13 append, 14–16 removeLast, 17–18 cutFront, 19 a setText (only
            // one time in ten), 20 the Delete key, 21 Return or an insert.
            const int kind = rng.bounded(22);
            if (kind < 14) {
                QByteArray bytes;
                const int n = rng.bounded(12);
                for (int j = 0; j < n; ++j) {
                    // CR and LF each take about a sixth of the bytes, so pairs form and split
                    // across appends often.
                    const int r = rng.bounded(6);
                    bytes += r == 0 ? '\r' : r == 1 ? '\n' : char(rng.bounded(256));
                }
                pane.pane().append(bytes);
            } else if (kind < 17) {
                pane.pane().removeLast();
            } else if (kind < 19) {
                pane.pane().cutFront(rng.bounded(8));
            } else if (kind < 20) {
                if (rng.bounded(10) == 0)
                    pane.pane().setText("fresh\r\n");
            } else {
                // Positions run from 0 to the length inclusive, so the end of the text is a valid
                // caret spot.
                pane.setCaretPosition(rng.bounded(int(pane.pane().length()) + 1));
                if (kind == 20)
                    QTest::keyClick(&pane, Qt::Key_Delete);
                else if (rng.bounded(3) == 0)
                    QTest::keyClick(&pane, Qt::Key_Return);
                else
                    pane.insertPlainText(QStringLiteral("k\u240D"));
            }
            // Only one iteration in four checks; in between, changes pile up unflushed.
            if (rng.bounded(4) == 0) {
                pane.flush();
                QCOMPARE(pane.shownText(), shownFor(pane.pane().text()));
            }
        }
        pane.flush();
        QCOMPARE(pane.shownText(), shownFor(pane.pane().text()));
    }

    // A long pane shows its last lines, and the text can be scrolled back to
    // its start; the text stays whole.
    void longPaneShowsItsEnd()
    {
        ShownPane shown;
        PaneEdit &pane = *shown.pane;
        // 30 blocks of 1000 lines, each flushed, build up the long pane in stages.
        for (int i = 0; i < 30; ++i) {
            pane.pane().append(QByteArray("line\r\n").repeated(1000));
            pane.flush();
        }
        // Each line is 6 bytes, so 30000 lines hold 180000 bytes.
        QCOMPARE(pane.pane().length(), 6 * 30000);
        pane.pane().append("end\r");
        // This drops the CR just appended, so the last line becomes "end!" instead of a break.
        pane.pane().removeLast();
        pane.pane().append("!");
        pane.flush();
        // 30000 terminated lines plus the unterminated last one make 30001 rows.
        QCOMPARE(pane.layout().rowCount(), qint64(30001));
        // The last shown row is the last row: the view follows the end.
        QCOMPARE(pane.firstShownRow() + pane.shownRows(), pane.layout().rowCount());
        QCOMPARE(pane.shownRow(pane.layout().rowCount() - 1), QStringLiteral("end!"));
        // Scroll bar values count rows here; 0 puts row 0 at the top.
        pane.verticalScrollBar()->setValue(0);
        QCOMPARE(pane.shownRow(pane.firstShownRow()), QStringLiteral("line"));
        // Whole-text changes show the end too.
        pane.pane().setText(QByteArray("x\r\n").repeated(50000));
        pane.flush();
        QCOMPARE(pane.firstShownRow() + pane.shownRows(), pane.layout().rowCount());
        QCOMPARE(pane.shownText(), shownFor(pane.pane().text()));
    }

    // Scrolled back, the view stays on the text it shows while more arrives,
    // and while the start of the text is cut away; brought down to the end,
    // it follows the end again.
    void scrolledBackViewStaysPut()
    {
        ShownPane shown(10, 5);
        PaneEdit &pane = *shown.pane;
        // 100 lines "0" to "99" leave 101 rows, with an empty last row; 5 rows fit, so rows 96 to
        // 100 are shown.
        for (int i = 0; i < 100; ++i)
            pane.pane().append(QByteArray::number(i) + "\r\n");
        pane.flush();
        QCOMPARE(pane.shownRow(pane.firstShownRow()), QStringLiteral("96"));
        pane.verticalScrollBar()->setValue(50);
        QCOMPARE(pane.shownRow(pane.firstShownRow()), QStringLiteral("50"));
        for (int i = 100; i < 200; ++i) {
            pane.pane().append(QByteArray::number(i) + "\r\n");
            // The caret goes to the end each time, and even then the view must not follow it.
            pane.pane().moveCaretToEnd();
            pane.flush();
        }
        QCOMPARE(pane.shownRow(pane.firstShownRow()), QStringLiteral("50"));
        QCOMPARE(pane.caretPosition(), pane.pane().length());
        // This cuts up to "40"; row "50" survives, and the view stays on it although its index
        // drops by 40.
        pane.pane().cutFront(pane.pane().text().indexOf("40\r\n"));
        pane.flush();
        QCOMPARE(pane.shownRow(pane.firstShownRow()), QStringLiteral("50"));
        // Row "50" is now cut away, so the view falls to the new first row, "60".
        pane.pane().cutFront(pane.pane().text().indexOf("60\r\n"));
        pane.flush();
        QCOMPARE(pane.shownRow(pane.firstShownRow()), QStringLiteral("60"));
        pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
        pane.pane().append("200\r\n");
        pane.flush();
        // After "200\r\n" the last shown row is the empty one, so "200" is the one above it.
        QCOMPARE(pane.shownRow(pane.firstShownRow() + pane.shownRows() - 2), QStringLiteral("200"));
    }

    void userEditsReachTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");       // position in the text, -1 = end
        QTest::addColumn<QString>("keys");    // typed; "\b" = Backspace, "\x7f" = Delete
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("typing at the end") << QByteArray("AB\r\nC") << -1 << QStringLiteral("xy")
                                           << QByteArray("AB\r\nCxy");
        // Enter inserts two bytes, CR then LF.
        QTest::newRow("Enter is CR LF") << QByteArray("AB") << -1 << QStringLiteral("\r") << QByteArray("AB\r\n");
        // With the caret after the pair, Backspace removes both of its bytes.
        QTest::newRow("Backspace over a line break") << QByteArray("AB\r\nC") << 4 << QStringLiteral("\b")
                                                     << QByteArray("ABC");
        QTest::newRow("typing in an earlier line") << QByteArray("AB\r\nCD\r\nEF") << 1 << QStringLiteral("z")
                                                   << QByteArray("AzB\r\nCD\r\nEF");
        // The caret after "x" deletes it, and the CR and LF meet to form one pair.
        QTest::newRow("CR and LF that meet") << QByteArray("A\rx\nB") << 3 << QStringLiteral("\b")
                                             << QByteArray("A\r\nB");
        QTest::newRow("a character without a byte") << QByteArray("A") << -1 << QStringLiteral("\u0142")
                                                    << QByteArray("A?");
        QTest::newRow("Delete before a line break") << QByteArray("AB\r\nC") << 2 << QStringLiteral("\x7f")
                                                    << QByteArray("ABC");
        // Caret 3 lies between CR and LF; "z" lands before the CR, at position 2.
        QTest::newRow("caret inside a pair stands before it") << QByteArray("AB\r\nC") << 3 << QStringLiteral("z")
                                                              << QByteArray("ABz\r\nC");
    }
    void userEditsReachTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QFETCH(QByteArray, after);
        PaneEdit pane;
        pane.pane().setText(text);
        pane.flush();
        // -1 stands for text.size(), the end.
        pane.setCaretPosition(caret < 0 ? text.size() : caret);
        for (const QChar ch : keys) {
            if (ch == u'\b')
                QTest::keyClick(&pane, Qt::Key_Backspace);
            else if (ch == u'\x7f')
                QTest::keyClick(&pane, Qt::Key_Delete);
            else if (ch == u'\r')
                QTest::keyClick(&pane, Qt::Key_Return);
            else
                typeCharacter(pane, ch);
        }
        QCOMPARE(pane.pane().text(), after);
        QCOMPARE(pane.shownText(), shownFor(after));
        // Counting sees the edit.
        PaneText fresh;
        // A PaneText built fresh from the final bytes must count lines as the edited one does for
        // the same argument.
        fresh.setText(after);
        QCOMPARE(pane.pane().lineCount(41), fresh.lineCount(41));
        // Traffic after the edit lands after it.
        pane.pane().append("\r\nok");
        pane.flush();
        QCOMPARE(pane.shownText(), shownFor(after + "\r\nok"));
    }

    void pasteAndSelectAllDelete()
    {
        PaneEdit pane;
        pane.pane().setText("one\r\n");
        pane.flush();
        pane.setCaretPosition(pane.pane().length());
        // The pasted "\n" is stored as CR LF.
        pane.insertPlainText(QStringLiteral("two\nthree"));
        QCOMPARE(pane.pane().text(), QByteArray("one\r\ntwo\r\nthree"));
        pane.selectAll();
        QTest::keyClick(&pane, Qt::Key_Delete);
        QCOMPARE(pane.pane().text(), QByteArray());
        // An emptied text still counts one line.
        QCOMPARE(pane.pane().lineCount(42), 1);
    }

    // Selecting with the keyboard and the mouse, and copying: the clipboard
    // gets the text as shown, a line break as a new line; pasting it back
    // gives the same bytes.
    void selectAndCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("copied");
        // Caret 2, then three Shift+Right steps cover "C", the pair as one step, and "D".
        QTest::newRow("shift and arrows over a pair") << QStringLiteral("keys") << QByteArray("C\r\nD");
        // From before "B" in row 0 to before "F" in row 1.
        QTest::newRow("mouse drag") << QStringLiteral("drag") << QByteArray("BC\r\nDE");
        // The word is "DEF"; the trailing control byte is left out.
        QTest::newRow("double click on a word") << QStringLiteral("word") << QByteArray("DEF");
        QTest::newRow("select all") << QStringLiteral("all") << QByteArray("ABC\r\nDEF\x01");
    }
    void selectAndCopy()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, copied);
        ShownPane shown;
        PaneEdit &pane = *shown.pane;
        pane.pane().setText("ABC\r\nDEF\x01");
        pane.flush();
        if (how == u"keys") {
            pane.setCaretPosition(2);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(&pane, Qt::Key_Right, Qt::ShiftModifier);
        } else if (how == u"drag") {
            QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, shown.cellAt(0, 1));
            QTest::mouseMove(pane.viewport(), shown.cellAt(1, 2));
            QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, shown.cellAt(1, 2));
        } else if (how == u"word") {
            QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, shown.cellAt(1, 1));
        } else {
            QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
        }
        QCOMPARE(pane.selectedBytes(), copied);
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        // The clipboard holds the display form of the bytes.
        QCOMPARE(QGuiApplication::clipboard()->text(), shownFor(copied));
        pane.setCaretPosition(pane.pane().length());
        QTest::keyClick(&pane, Qt::Key_V, Qt::ControlModifier);
        // Pasting at the end must append exactly the copied bytes, CR LF and the control byte
        // included.
        QCOMPARE(pane.pane().text(), QByteArray("ABC\r\nDEF\x01") + copied);
    }

    // The caret moves over the grid: a CR LF pair is one step, Home and End
    // keep to the row, Up and Down keep the column.
    void caretMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        // "abcdefghijklmno" CR LF "xy": rows "abcdefghij", "klmno", "xy".
        QTest::newRow("right over a pair") << 15 << int(Qt::Key_Right) << 0 << 17;
        QTest::newRow("left over a pair") << 17 << int(Qt::Key_Left) << 0 << 15;
        // 13 is column 3 of row "klmno", which starts at 10.
        QTest::newRow("home of a wrapped row") << 13 << int(Qt::Key_Home) << 0 << 10;
        // The end of a wrapped row is position 10, the start of the next row.
        QTest::newRow("end of the first row") << 3 << int(Qt::Key_End) << 0 << 10;
        // End stops before the CR, at 15.
        QTest::newRow("end of a line") << 12 << int(Qt::Key_End) << 0 << 15;
        QTest::newRow("down keeps the column") << 3 << int(Qt::Key_Down) << 0 << 13;
        // From column 3 onto "xy", which has only two columns, the caret stops at its end, 19.
        QTest::newRow("down onto a short row") << 13 << int(Qt::Key_Down) << 0 << 19;
        // 18 is column 1 of "xy"; Up gives column 1 of "klmno", which is 11.
        QTest::newRow("up from the last row") << 18 << int(Qt::Key_Up) << 0 << 11;
        QTest::newRow("start of the text") << 18 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 0;
        QTest::newRow("end of the text") << 2 << int(Qt::Key_End) << int(Qt::ControlModifier) << 19;
    }
    void caretMoves()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        ShownPane shown(10, 5);
        PaneEdit &pane = *shown.pane;
        // The expected positions assume rows exactly 10 columns wide.
        QCOMPARE(pane.layout().columns(), 10);
        pane.pane().setText("abcdefghijklmno\r\nxy");
        pane.flush();
        pane.setCaretPosition(from);
        QTest::keyClick(&pane, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pane.caretPosition(), qsizetype(to));
        // Plain moves must not leave a selection.
        QVERIFY(!pane.hasSelection());
    }

    // A click places the caret at the cell under the mouse.
    void clickPlacesTheCaret()
    {
        ShownPane shown(10, 5);
        PaneEdit &pane = *shown.pane;
        pane.pane().setText("abcdefghijklmno\r\nxy");
        pane.flush();
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, shown.cellAt(1, 3));
        QCOMPARE(pane.caretPosition(), qsizetype(13));
        // Column 8 lies past the end of "xy", so the caret goes to the end of the text.
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, shown.cellAt(2, 8));
        QCOMPARE(pane.caretPosition(), qsizetype(19));
    }

    // A key that produces a character goes to the handler first, which
    // decides whether the pane takes it in.
    void typedKeysReachTheHandler_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        // The byte the key sends without UTF-8, or -1 for none; for example Ctrl+C gives 3 and
        // Backspace 8.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("utf8");
        // With UTF-8 on, this bytes column gives what the key sends, and code is ignored.
        QTest::addColumn<QByteArray>("bytes");   // with UTF-8: what the key sends
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("A") << 65 << false << QByteArray();
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << QStringLiteral("\r") << 13 << false << QByteArray();
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << QStringLiteral("\b") << 8 << false << QByteArray();
        QTest::newRow("copy key") << int(Qt::Key_C) << int(Qt::ControlModifier) << QString() << 3 << false << QByteArray();
        QTest::newRow("euro sign") << int(Qt::Key_unknown) << 0 << QStringLiteral("\u20AC") << 0x80 << false << QByteArray();
        QTest::newRow("e acute") << int(Qt::Key_Eacute) << 0 << QStringLiteral("\u00E9") << 0xE9 << false << QByteArray();
        QTest::newRow("arrow: none") << int(Qt::Key_Left) << 0 << QString() << -1 << false << QByteArray();
        QTest::newRow("UTF-8 letter") << int(Qt::Key_A) << 0 << QStringLiteral("a") << 0 << true << QByteArray("a");
        QTest::newRow("UTF-8 Enter") << int(Qt::Key_Return) << 0 << QStringLiteral("\r") << 0 << true << QByteArray("\r");
        QTest::newRow("UTF-8 copy key") << int(Qt::Key_C) << int(Qt::ControlModifier) << QString() << 0 << true << QByteArray("\x03");
        QTest::newRow("UTF-8 e acute") << int(Qt::Key_Eacute) << 0 << QStringLiteral("\u00E9") << 0 << true << QByteArray("\xC3\xA9");
        QTest::newRow("UTF-8 euro sign") << int(Qt::Key_unknown) << 0 << QStringLiteral("\u20AC") << 0 << true << QByteArray("\xE2\x82\xAC");
        QTest::newRow("UTF-8 wide") << int(Qt::Key_unknown) << 0 << QStringLiteral("\u65E5") << 0 << true << QByteArray("\xE6\x97\xA5");
        QTest::newRow("UTF-8 emoji") << int(Qt::Key_unknown) << 0 << QStringLiteral("\U0001F600") << 0 << true << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("UTF-8 arrow: none") << int(Qt::Key_Left) << 0 << QString() << 0 << true << QByteArray();
    }
    void typedKeysReachTheHandler()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, bytes);
        PaneEdit pane;
        pane.pane().setText("ab");
        pane.pane().setUtf8(utf8);
        pane.flush();
        pane.setCaretPosition(2);
        QList<QByteArray> typed;
        // The handler records each call and returns false.
        pane.setKeyHandler([&](const QByteArray &b) {
            typed.append(b);
            return false;
        });
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&pane, &press);
        // Without UTF-8 the row "letter" expects the single byte 65; "arrow: none" with -1 expects
        // nothing.
        const QByteArray expected = utf8 ? bytes : code < 0 ? QByteArray() : QByteArray(1, char(code));
        // An empty expectation means the handler was never called.
        QCOMPARE(typed, expected.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{expected});
        // For each key that reached this handler, the text stays "ab".
        if (!expected.isEmpty())
            QCOMPARE(pane.pane().text(), QByteArray("ab"));
    }

    // Read as UTF-8 a row shows each character in its columns: a wide one
    // takes two (the second shown empty), a combining one none, and an
    // invalid byte one tinted cell. Switching UTF-8 off shows the bytes again.
    void utf8RowsShowCharactersInTheirColumns()
    {
        PaneEdit pane;
        pane.resize(400, 120);
        // Bytes: "a", the same three bytes as the "UTF-8 wide" row, an invalid 0xFF, "e" with a
        // two-byte combining mark, then "z".
        pane.pane().append("a\xE6\x97\xA5\xFF" "e\xCC\x81z");
        pane.pane().setUtf8(true);
        pane.flush();
        // The wide character is followed by QChar(0) for its second column, and the invalid byte
        // shows as the replacement character.
        QCOMPARE(pane.shownRow(0), QStringLiteral("a\u65E5") + QChar(0) + QStringLiteral("\uFFFDe\u0301z"));
        const QImage image = pane.viewport()->grab().toImage();
        const QFontMetricsF fm(pane.font());
        const qreal cell = fm.horizontalAdvance(QLatin1Char('0'));
        const QColor base = pane.palette().color(QPalette::Base);
        const auto cellCorner = [&](int column) {
            // Samples the middle of a column, two pixels below the top inset.
            return image.pixelColor(int(PanePainter::margin + column * cell + cell / 2), PanePainter::margin + 2);
        };
        // Columns: "a" 0, the wide character 1–2, the invalid byte 3, e with its mark 4, z 5.
        QVERIFY(cellCorner(3) != base);   // the invalid byte's tint
        QCOMPARE(cellCorner(0), base);    // plain "a"
        QCOMPARE(cellCorner(5), base);    // "z" after the combining character
        pane.pane().setUtf8(false);
        pane.flush();
        // With UTF-8 off, each of the 1+3+1+1+2+1 = 9 bytes takes one cell.
        QCOMPARE(pane.shownRow(0).size(), qsizetype(9));
        QCOMPARE(pane.layout().row(0).length, qint64(9));
    }
};

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestPaneEdit)
#include "tst_paneedit.moc"
