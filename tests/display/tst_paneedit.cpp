#include "display/ui/paneedit.h"
#include "display/panecharacters.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QtTest>

namespace {

// Applies one step of a script to the pane's text: "a<bytes>" appends,
// "x" drops the last character, "c<n>" cuts n characters at the start,
// "s<bytes>" sets the whole text.
void step(PaneText &pane, const QByteArray &op)
{
    const QByteArray arg = op.mid(1);
    switch (op.at(0)) {
    case 'a': pane.append(arg); break;
    case 'x': pane.removeLast(); break;
    case 'c': pane.cutFront(arg.toInt()); break;
    case 's': pane.setText(arg); break;
    default: QFAIL("unknown step");
    }
}

QString shownFor(const QByteArray &text)
{
    return PaneCharacters::toDisplay(text);
}

// The screen's characters as they are (toPlainText() would turn a no-break
// space into a space).
QString screen(const PaneEdit &pane)
{
    QString s = pane.document()->toRawText();
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return s;
}

void typeCharacter(PaneEdit &pane, QChar ch)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&pane, &press);
}

} // namespace

class TestPaneEdit : public QObject
{
    Q_OBJECT
private slots:
    void showsTextAsLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("steps");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF is a line break") << QList<QByteArray>{"aAB\r\nCD"} << QStringLiteral("AB\nCD");
        QTest::newRow("pair split between blocks") << QList<QByteArray>{"aA\r", "a\nB"} << QStringLiteral("A\nB");
        QTest::newRow("CR waiting for its LF") << QList<QByteArray>{"aA\r"} << QStringLiteral("A\u240D");
        QTest::newRow("lone LF and CR show as pictures") << QList<QByteArray>{"a\n\r\r\n"}
                                                         << QStringLiteral("\u240A\u240D\n");
        QTest::newRow("control characters") << QList<QByteArray>{QByteArray("a\0\x1b\x7f\x80\xe9", 6)}
                                            << QStringLiteral("\u2400\u241B\u2421\u20AC\u00E9");
        QTest::newRow("backspace takes the LF of a pair") << QList<QByteArray>{"aOK\r\n", "x"}
                                                          << QStringLiteral("OK\u240D");
        QTest::newRow("backspace, then the LF again") << QList<QByteArray>{"aOK\r\n", "x", "a\nZ"}
                                                      << QStringLiteral("OK\nZ");
        QTest::newRow("cut inside a pair") << QList<QByteArray>{"aAB\r\nCD", "c3"} << QStringLiteral("\u240ACD");
        QTest::newRow("cut before a pair") << QList<QByteArray>{"aAB\r\nCD", "c2"} << QStringLiteral("\nCD");
        QTest::newRow("cut everything, then more") << QList<QByteArray>{"aAB", "c2", "aC\r\n"}
                                                   << QStringLiteral("C\n");
        QTest::newRow("set anew") << QList<QByteArray>{"aold\r\n", "snew\r\n", "a!"} << QStringLiteral("new\n!");
    }
    // The same steps give the same screen whether it catches up after each
    // step or once after all of them.
    void showsTextAsLines()
    {
        QFETCH(QList<QByteArray>, steps);
        QFETCH(QString, shown);
        PaneEdit eachStep, atEnd;
        for (const QByteArray &op : steps) {
            step(eachStep.pane(), op);
            eachStep.flush();
            step(atEnd.pane(), op);
        }
        atEnd.flush();
        QCOMPARE(screen(eachStep), shown);
        QCOMPARE(screen(atEnd), shown);
    }

    void appendsDoNotResetTheScreen()
    {
        PaneEdit pane;
        pane.pane().append("first\r\n");
        pane.flush();
        int changes = 0;
        int largestRemoval = 0;
        connect(pane.document(), &QTextDocument::contentsChange, this, [&](int, int removed, int) {
            ++changes;
            largestRemoval = std::max(largestRemoval, removed);
        });
        pane.pane().append("second");
        pane.flush();
        QVERIFY(changes > 0);
        QCOMPARE(largestRemoval, 0);
        QCOMPARE(pane.document()->firstBlock().text(), QStringLiteral("first"));
        QVERIFY(!pane.isUndoRedoEnabled());
    }

    // Random traffic and user edits, the screen catching up at random
    // moments: it always shows the text as it stands, also when the user
    // edited a screen that the text had already moved on from.
    void screenFollowsRandomTraffic_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {11u, 12u, 13u, 14u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void screenFollowsRandomTraffic()
    {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        PaneEdit pane;
        for (int i = 0; i < 3000; ++i) {
            const int kind = rng.bounded(22);
            if (kind < 14) {
                QByteArray bytes;
                const int n = rng.bounded(12);
                for (int j = 0; j < n; ++j) {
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
                QTextCursor c = pane.textCursor();
                c.setPosition(rng.bounded(pane.document()->characterCount()));
                if (kind == 20 && !c.atEnd())
                    c.deleteChar();
                else
                    c.insertText(rng.bounded(3) == 0 ? QStringLiteral("\n") : QStringLiteral("k\u240D"));
            }
            if (rng.bounded(4) == 0) {
                pane.flush();
                QCOMPARE(screen(pane), shownFor(pane.pane().text()));
            }
        }
        pane.flush();
        QCOMPARE(screen(pane), shownFor(pane.pane().text()));
    }

    // A long pane shows its last lines; the text stays whole and the screen
    // keeps following it.
    void longPaneShowsItsEnd()
    {
        PaneEdit pane;
        for (int i = 0; i < 30; ++i) {
            pane.pane().append(QByteArray("line\r\n").repeated(1000));
            pane.flush();
        }
        QCOMPARE(pane.pane().length(), 6 * 30000);
        QCOMPARE(pane.document()->blockCount(), PaneEdit::maxShownLines);
        pane.pane().append("end\r");
        pane.pane().removeLast();
        pane.pane().append("!");
        pane.flush();
        QVERIFY(shownFor(pane.pane().text()).endsWith(screen(pane)));
        QCOMPARE(pane.document()->lastBlock().text(), QStringLiteral("end!"));
        // Whole-text changes show the end too.
        pane.pane().setText(QByteArray("x\r\n").repeated(50000));
        pane.flush();
        QCOMPARE(pane.document()->blockCount(), PaneEdit::maxShownLines);
        QVERIFY(shownFor(pane.pane().text()).endsWith(screen(pane)));
    }

    void userEditsReachTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");       // screen position, -1 = end
        QTest::addColumn<QString>("keys");    // typed; "\b" = Backspace, "\x7f" = Delete
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("typing at the end") << QByteArray("AB\r\nC") << -1 << QStringLiteral("xy")
                                           << QByteArray("AB\r\nCxy");
        QTest::newRow("Enter is CR LF") << QByteArray("AB") << -1 << QStringLiteral("\r") << QByteArray("AB\r\n");
        QTest::newRow("Backspace over a line break") << QByteArray("AB\r\nC") << 3 << QStringLiteral("\b")
                                                     << QByteArray("ABC");
        QTest::newRow("typing in an earlier line") << QByteArray("AB\r\nCD\r\nEF") << 1 << QStringLiteral("z")
                                                   << QByteArray("AzB\r\nCD\r\nEF");
        QTest::newRow("CR and LF that meet") << QByteArray("A\rx\nB") << 3 << QStringLiteral("\b")
                                             << QByteArray("A\r\nB");
        QTest::newRow("a character without a byte") << QByteArray("A") << -1 << QStringLiteral("\u0142")
                                                    << QByteArray("A?");
        QTest::newRow("Delete before a line break") << QByteArray("AB\r\nC") << 2 << QStringLiteral("\x7f")
                                                    << QByteArray("ABC");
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
        QTextCursor c = pane.textCursor();
        c.setPosition(caret < 0 ? pane.document()->characterCount() - 1 : caret);
        pane.setTextCursor(c);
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
        QCOMPARE(screen(pane), shownFor(after));
        // Counting sees the edit.
        PaneText fresh;
        fresh.setText(after);
        QCOMPARE(pane.pane().lineCount(41), fresh.lineCount(41));
        // Traffic after the edit lands after it.
        pane.pane().append("\r\nok");
        pane.flush();
        QCOMPARE(screen(pane), shownFor(after + "\r\nok"));
    }

    void pasteAndSelectAllDelete()
    {
        PaneEdit pane;
        pane.pane().setText("one\r\n");
        pane.flush();
        pane.moveCursor(QTextCursor::End);
        pane.insertPlainText(QStringLiteral("two\nthree"));
        QCOMPARE(pane.pane().text(), QByteArray("one\r\ntwo\r\nthree"));
        pane.selectAll();
        QTest::keyClick(&pane, Qt::Key_Delete);
        QCOMPARE(pane.pane().text(), QByteArray());
        QCOMPARE(pane.pane().lineCount(42), 1);
    }

    // A key that produces a character goes to the handler first, which
    // decides whether the pane takes it in.
    void typedKeysReachTheHandler_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("A") << 65;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << QStringLiteral("\r") << 13;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << QStringLiteral("\b") << 8;
        QTest::newRow("copy key") << int(Qt::Key_C) << int(Qt::ControlModifier) << QString() << 3;
        QTest::newRow("euro sign") << int(Qt::Key_unknown) << 0 << QStringLiteral("\u20AC") << 0x80;
        QTest::newRow("arrow: none") << int(Qt::Key_Left) << 0 << QString() << -1;
    }
    void typedKeysReachTheHandler()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, code);
        PaneEdit pane;
        pane.pane().setText("ab");
        pane.flush();
        pane.moveCursor(QTextCursor::End);
        QList<int> codes;
        pane.setKeyHandler([&](int c) {
            codes.append(c);
            return false;
        });
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&pane, &press);
        QCOMPARE(codes, code < 0 ? QList<int>{} : QList<int>{code});
        if (code >= 0)
            QCOMPARE(pane.pane().text(), QByteArray("ab"));
    }
};

QTEST_MAIN(TestPaneEdit)
#include "tst_paneedit.moc"
