// The panes kept level, or each flowing on its own: what both panes show
// after an exchange with an echoing device and with a command/response
// device, in ASCII and in HEX; and over long sessions, where the panes are
// cut at their start, what the user sees at their ends.

#include "base/terminaloptions.h"
#include "display/displaymodeswitch.h"
#include "display/hextokens.h"
#include "display/keyboardinput.h"
#include "display/panelayout.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "transfer/commlog.h"
#include "transfer/linetraffic.h"

#include <QtTest>

namespace {

// The display's logic around a fake port, as the main window joins it.
struct Panes
{
    PaneText left, right;
    TerminalOptions options;
    FakePort port;
    ScriptedPrompts prompts;
    CommLog log{prompts};
    LineTraffic traffic{port};
    PaneRenderer renderer{left, right, options};
    ReceivePipeline pipeline{renderer, log, prompts, options};
    DisplayModeSwitch modes{renderer};
    KeyboardInput keys{traffic, prompts, options, renderer};

    explicit Panes(bool level, bool hexMode)
    {
        options.levelPanes = level;
        options.hexSelected = hexMode;
        keys.setSelectAscii([this] {
            options.hexSelected = false;
            modes.switchToAscii();
        });
        (void)port.setPortOpen(true);
    }

    // Bytes arriving from the far end, as the comm event handler takes them:
    // a read takes at most 4096 bytes.
    void arrive(const QByteArray &bytes)
    {
        port.receive(bytes);
        QCoreApplication::processEvents();
        for (QByteArray block = port.input(); !block.isEmpty(); block = port.input())
            pipeline.showReceived(block);
    }

    // A key typed in the left pane; the pane takes it in as the widget does.
    void type(char c)
    {
        if (keys.leftPaneKey(uchar(c)))
            left.append(c == '\r' ? QByteArray("\r\n") : QByteArray(1, c));
    }
};


// A pane as the user sees it while it follows its end: its text on a grid of
// a fixed number of columns, of which the last rows are in view. The main
// window's panes show 18 rows of about 42 columns.
struct View
{
    static constexpr qint64 rowsInView = 18;

    View(PaneText &text, int columns) : pane(text)
    {
        layout.setColumns(columns);
        layout.reset(pane.text(), pane.front());
    }
    void catchUp()
    {
        const PaneText::Changes changes = pane.takeChanges();
        if (changes.reset)
            layout.reset(pane.text(), pane.front());
        else
            layout.update(pane.text(), pane.front(), changes.dirtyFrom);
    }
    // How many rows stand below the one showing the character at absolute
    // position pos; -1 when it has been cut.
    qint64 rowsBelow(qint64 pos) const
    {
        return pos < pane.front() ? -1 : layout.rowCount() - 1 - layout.rowOf(pos);
    }
    // Empty rows after the last row that shows text.
    qint64 emptyRowsAtEnd() const
    {
        qint64 n = 0;
        for (qint64 r = layout.rowCount() - 1; r >= 0 && layout.row(r).length == 0; --r)
            ++n;
        return n;
    }

    PaneText &pane;
    PaneLayout layout;
};

// One exchange of a session: a command sent (shown as the Tx button shows
// it), and the far end's answer, which the port delivers in blocks.
struct Exchange
{
    QByteArray sent;
    QByteArray answer;
};

QByteArray numberedLines(const char *word, int from, int count)
{
    QByteArray lines;
    for (int i = from; i < from + count; ++i)
        lines += word + QByteArray::number(i).rightJustified(5, '0') + "\r\n";
    return lines;
}

// The sessions of the long-session table, exchange by exchange.
QList<Exchange> session(const QString &name)
{
    QList<Exchange> s;
    const QByteArray longLine = QByteArray(100, 'x') + '\r';
    if (name == QLatin1String("one long answer")) {
        s << Exchange{"LIST\r", numberedLines("big ", 0, 20000)} << Exchange{QByteArray(), "MARKER\r\n"};
    } else if (name == QLatin1String("long answers")) {
        for (int i = 0; i < 60; ++i)
            s << Exchange{"LIST\r", numberedLines("big ", 400 * i, 400)};
    } else if (name == QLatin1String("many short exchanges")) {
        for (int i = 0; i < 8000; ++i)
            s << Exchange{"AT\r", "OK\r\n"};
    } else if (name == QLatin1String("long sends")) {
        for (int i = 0; i < 20000; ++i)
            s << Exchange{longLine, "OK\r\n"};
    } else if (name == QLatin1String("long sends unanswered, then exchanges")) {
        for (int i = 0; i < 20000; ++i)
            s << Exchange{longLine, QByteArray()};
        for (int i = 0; i < 100; ++i)
            s << Exchange{"AT\r", "OK\r\n"};
    }
    return s;
}

// The rows of the pane given to a text shown in it, as a count of line breaks
// and of wrapped rows: a generous measure of how much levelling one
// exchange may write.
qint64 rowsOf(const QByteArray &shown)
{
    return shown.count('\n') + shown.size() / 40 + 1;
}

} // namespace

class TestLevelPanes : public QObject
{
    Q_OBJECT
private slots:
    void exchange_data();
    void exchange();
    void typingBesideAnEchoingDevice_data();
    void typingBesideAnEchoingDevice();
    void levellingAgainStartsFromHere();
    void longSession_data();
    void longSession();
    void cutLinesStillCount_data();
    void cutLinesStillCount();
    void leftPaneIsCut_data();
    void leftPaneIsCut();
    void modeSwitchInALongSession();
    void clearedLeftPaneInALongSession();
};

void TestLevelPanes::exchange_data()
{
    QTest::addColumn<bool>("level");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("echoing");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");

    // The echoing device sends back each character of "ls" CR as it comes,
    // then the command's output and its prompt.
    QTest::newRow("levelled, ASCII, echoing") << true << false << true << QByteArray("ls\r\n\r\n\r\n")
                                              << QByteArray("ls\r\na.txt\r\n$ ");
    QTest::newRow("not levelled, ASCII, echoing") << false << false << true << QByteArray("ls\r\n")
                                                  << QByteArray("ls\r\na.txt\r\n$ ");
    QTest::newRow("levelled, HEX, echoing") << true << true << true << QByteArray("<6C><73><0D>\r\n")
                                            << QByteArray("<6C><73><0D><0A><61><2E><74><78><74><0D><0A><24><20>");
    QTest::newRow("not levelled, HEX, echoing") << false << true << true << QByteArray("<6C><73><0D>")
                                                << QByteArray("<6C><73><0D><0A><61><2E><74><78><74><0D><0A><24><20>");
    // The command/response device answers a whole command with two lines.
    QTest::newRow("levelled, ASCII, command/response") << true << false << false << QByteArray("ID?\r\n\r\n")
                                                       << QByteArray("DEV 1\r\nFW 2.0\r\n");
    QTest::newRow("not levelled, ASCII, command/response") << false << false << false << QByteArray("ID?\r\n")
                                                           << QByteArray("DEV 1\r\nFW 2.0\r\n");
    QTest::newRow("levelled, HEX, command/response")
        << true << true << false << QByteArray("<49><44><3F><0D>\r\n")
        << QByteArray("<44><45><56><20><31><0D><0A><46><57><20><32><2E><30><0D><0A>");
    QTest::newRow("not levelled, HEX, command/response")
        << false << true << false << QByteArray("<49><44><3F><0D>")
        << QByteArray("<44><45><56><20><31><0D><0A><46><57><20><32><2E><30><0D><0A>");
}

void TestLevelPanes::exchange()
{
    QFETCH(bool, level);
    QFETCH(bool, hex);
    QFETCH(bool, echoing);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    Panes p(level, hex);

    if (echoing) {
        for (const char c : QByteArray("ls\r")) {
            p.renderer.renderSent(QByteArray(1, c));
            p.arrive(c == '\r' ? QByteArray("\r\n") : QByteArray(1, c));
        }
        p.arrive("a.txt\r\n$ ");
    } else {
        p.renderer.renderSent("ID?\r");
        p.arrive("DEV 1\r\nFW 2.0\r\n");
    }
    QCOMPARE(p.left.text(), left);
    QCOMPARE(p.right.text(), right);
}

// A line typed while its echo comes back character by character: levelled,
// the long line is cut and padded with every echo; not levelled, both panes
// read as whole lines.
void TestLevelPanes::typingBesideAnEchoingDevice_data()
{
    QTest::addColumn<bool>("level");
    QTest::newRow("levelled") << true;
    QTest::newRow("not levelled") << false;
}

void TestLevelPanes::typingBesideAnEchoingDevice()
{
    QFETCH(bool, level);
    Panes p(level, false);
    const QByteArray line = "printf 'a\\tb\\x1b[1mBOLD\\x1b[0m\\n' | od -c | head";
    QVERIFY(line.size() > 41);
    for (const char c : line + '\r') {
        p.type(c);
        p.arrive(c == '\r' ? QByteArray("\r\n") : QByteArray(1, c));
    }
    QCOMPARE(p.port.written(), line + '\r');
    if (level) {
        QVERIFY(p.left.text() != line + "\r\n");
        QVERIFY(p.left.text().startsWith(line.left(42)));
    } else {
        QCOMPARE(p.left.text(), line + "\r\n");
        QCOMPARE(p.right.text(), line + "\r\n");
    }
}

// Turning levelling back on levels from then on and leaves what is shown.
void TestLevelPanes::levellingAgainStartsFromHere()
{
    Panes p(false, false);
    p.renderer.renderSent("A\r");
    p.arrive("1\r\n2\r\n3\r\n");
    QCOMPARE(p.left.text(), QByteArray("A\r\n"));
    p.options.levelPanes = true;
    QCOMPARE(p.left.text(), QByteArray("A\r\n"));
    p.arrive("4\r\n");
    // The right pane counts five lines, the left two: it gets the three it
    // lacks.
    QCOMPARE(p.left.text(), QByteArray("A\r\n\r\n\r\n\r\n"));
    QCOMPARE(p.right.text(), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
}


// Sessions long enough for the panes to be cut, through the panes as the
// user sees them: after every answer the last line received is in view, and
// the answer starts beside the command that caused it; both panes stay within
// their bounds, and once something has been cut an exchange writes no more
// levelling than its own lines, however long the session has run.
//
// Until something has been cut, the panes are levelled exactly as in a short
// session. There a long command answered by a short reply pads the right
// pane by the left pane's whole lead in length, a lead that grows with every
// exchange, so before the first cut the command of such a session can stand
// above its reply; the reply itself stays in view.
void TestLevelPanes::longSession_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("besideBeforeCut");
    QTest::addColumn<bool>("leftCut");   // the session sends enough to cut the left pane

    QTest::newRow("one long answer") << "one long answer" << false << 4096 << true << false;
    QTest::newRow("long answers") << "long answers" << false << 1000 << true << false;
    QTest::newRow("many short exchanges") << "many short exchanges" << false << 4096 << true << false;
    QTest::newRow("long sends") << "long sends" << false << 4096 << false << true;
    QTest::newRow("long sends unanswered") << "long sends unanswered, then exchanges" << false << 4096 << false
                                           << true;
    QTest::newRow("HEX, one long answer") << "one long answer" << true << 4096 << true << false;
    QTest::newRow("HEX, many short exchanges") << "many short exchanges" << true << 4096 << true << false;
    QTest::newRow("HEX, long sends") << "long sends" << true << 4096 << false << true;
}

void TestLevelPanes::longSession()
{
    QFETCH(QString, name);
    QFETCH(bool, hex);
    QFETCH(int, blockSize);
    QFETCH(bool, besideBeforeCut);
    QFETCH(bool, leftCut);
    Panes p(true, hex);
    View left(p.left, 42);
    View right(p.right, 43);
    const auto shown = [hex](QByteArray text, bool sent) {
        if (hex)
            return toHex(text);
        if (sent)
            text.replace("\r", "\r\n");
        return text;
    };
    const QList<Exchange> exchanges = session(name);
    QVERIFY(!exchanges.isEmpty());
    qint64 cutFrom = -1;
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        const Exchange &e = exchanges[i];
        const QByteArray where = name.toLatin1() + ", exchange " + QByteArray::number(i);
        const bool cutBefore = p.left.front() > 0 || p.right.front() > 0;
        const qint64 leftBefore = p.left.end();
        const qint64 rightBefore = p.right.end();
        if (!e.sent.isEmpty())
            p.renderer.renderSent(e.sent);
        const qint64 commandEnd = p.left.end();
        const qint64 answerStart = p.right.end();
        for (qsizetype at = 0; at < e.answer.size(); at += blockSize) {
            const QByteArray block = e.answer.mid(at, blockSize);
            p.arrive(block);
            // Cut to 16000 before the block, then the block and the
            // levelling of one command.
            QVERIFY2(p.right.length() <= 16000 + shown(block, false).size() + 128, where.constData());
        }
        left.catchUp();
        right.catchUp();
        QVERIFY2(p.left.length() <= 2000000, where.constData());
        QVERIFY2(p.right.length() <= 16000 + 4 * 4096 + 128, where.constData());
        if (p.left.front() > 0 || p.right.front() > 0)
            cutFrom = cutFrom < 0 ? i : cutFrom;
        if (e.answer.isEmpty())
            continue;

        // The last line received is in view.
        QVERIFY2(right.emptyRowsAtEnd() < View::rowsInView,
                 (where + ": " + QByteArray::number(right.emptyRowsAtEnd()) + " empty rows").constData());
        if (!cutBefore && !besideBeforeCut)
            continue;
        // The answer starts beside the command: on its rows, or on the row
        // after its last. In HEX a pane is one run of tokens between the
        // empty lines levelling adds; once its start has been cut, its rows
        // begin at the cut, anywhere within a line as levelling counts them,
        // so they may stand a row off the lines levelling went by.
        const qint64 answerRow = right.rowsBelow(answerStart);
        const qint64 commandFirst = left.rowsBelow(leftBefore) + (hex && cutBefore ? 1 : 0);
        const qint64 commandLast = left.rowsBelow(commandEnd - 1);
        if (!e.sent.isEmpty() && answerRow >= 0 && commandFirst >= 0) {
            QVERIFY2(answerRow <= commandFirst && answerRow >= commandLast - 1,
                     (where + ": answer " + QByteArray::number(answerRow) + " rows up, command "
                      + QByteArray::number(commandFirst) + " to " + QByteArray::number(commandLast))
                         .constData());
        }
        if (!cutBefore)
            continue;
        // What levelling wrote for this exchange.
        const qint64 shownSent = e.sent.isEmpty() ? 0 : shown(e.sent, true).size();
        const qint64 shownAnswer = shown(e.answer, false).size();
        const qint64 pairs = (commandEnd - leftBefore - shownSent) / 2 + (p.left.end() - commandEnd) / 2
                             + (p.right.end() - rightBefore - shownAnswer) / 2;
        QVERIFY2(pairs <= rowsOf(shown(e.sent, true)) + rowsOf(shown(e.answer, false)),
                 (where + ": " + QByteArray::number(pairs) + " empty lines").constData());
    }
    // Every session here runs long enough to be cut.
    QVERIFY(cutFrom >= 0);
    QCOMPARE(p.left.front() > 0, leftCut);
}

// A cut at the start of the right pane takes lines with it; they still count
// when the panes are levelled, so the next block is levelled by its own lines
// only and no empty lines follow it, wherever the cut fell.
void TestLevelPanes::cutLinesStillCount_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("linesEach");   // lines of the count, with the wrap width 42
    // 2000 lines of 11: the cut of 8192 falls inside a line.
    QTest::newRow("cut inside a line") << QByteArray("line 0000\r\n") << 2000 << 1;
    // 7000 lines of 3: the cut falls between a CR and its LF.
    QTest::newRow("cut inside a pair") << QByteArray("a\r\n") << 7000 << 1;
    // 400 lines of 52, each wrapped once; the cut falls in a first part.
    QTest::newRow("cut inside a wrapped line") << QByteArray(50, 'w') + "\r\n" << 400 << 2;
    // 2500 lines of 9 with a lone CR, which ends a line as well.
    QTest::newRow("lines ended by CR alone") << QByteArray("abc\rdef\r\n") << 2500 << 2;
}

void TestLevelPanes::cutLinesStillCount()
{
    QFETCH(QByteArray, line);
    QFETCH(int, count);
    QFETCH(int, linesEach);
    Panes p(true, false);
    const QByteArray answer = line.repeated(count);
    QVERIFY(answer.size() > 16000 + 4096);
    p.pipeline.showReceived(answer);
    QCOMPARE(p.left.text(), QByteArrayLiteral("\r\n").repeated(count * linesEach));
    p.pipeline.showReceived("MARKER\r\n");
    // Cut in steps of 4096 to 16000 or less before the block.
    const qsizetype cut = (answer.size() - 16000 + 4095) / 4096 * 4096;
    QCOMPARE(p.right.text(), answer.mid(cut) + "MARKER\r\n");
    QCOMPARE(p.left.text(), QByteArrayLiteral("\r\n").repeated(count * linesEach + 1));
    // And so on with every block.
    const QByteArray block = line.repeated(300);
    for (int i = 0; i < 50; ++i)
        p.pipeline.showReceived(block);
    QVERIFY(p.right.text().endsWith(block));
    QCOMPARE(p.left.length(), 2 * (count * linesEach + 1 + 50 * 300 * linesEach));
}

// The left pane is cut in steps of 500000 characters once it holds more than
// 2000000, never inside a HEX token or a CR LF pair.
void TestLevelPanes::leftPaneIsCut_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("head");   // before the step's end
    QTest::addColumn<QByteArray>("tail");   // from the step's end on
    QTest::addColumn<int>("cut");
    QTest::newRow("plain text") << false << QByteArray(500000, 'x') << QByteArray(1500000, 'y') << 500000;
    QTest::newRow("a pair across the step") << false << QByteArray(499999, 'x') + '\r'
                                            << '\n' + QByteArray(1499999, 'y') << 500001;
    QTest::newRow("a pair after the step") << false << QByteArray(500000, 'x')
                                           << "\r\n" + QByteArray(1499998, 'y') << 500000;
    QTest::newRow("HEX, a token across the step") << true << 'x' + toHex(QByteArray(124999, 'A')) + "<41"
                                                  << '>' + toHex(QByteArray(375000, 'B')) << 500001;
    QTest::newRow("HEX, a pair across the step") << true << "xyz" + toHex(QByteArray(124999, 'A')) + '\r'
                                                 << '\n' + toHex(QByteArray(375000, 'B')) << 500001;
}

void TestLevelPanes::leftPaneIsCut()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(int, cut);
    QCOMPARE(head.size(), 500000);
    Panes p(false, hex);
    p.left.setText(head + tail);
    p.renderer.renderSent("!");
    const QByteArray sent = hex ? QByteArray("<21>") : QByteArray("!");
    QVERIFY(head.size() + tail.size() + sent.size() > 2000000);
    QCOMPARE(p.left.text(), (head + tail).mid(cut) + sent);
}

// Switching the display mode after the panes have been cut turns each pane
// into the other form and leaves them level: no empty lines are added, and
// the next answer stands beside its command.
void TestLevelPanes::modeSwitchInALongSession()
{
    Panes p(true, false);
    p.renderer.renderSent("LIST\r");
    p.pipeline.showReceived(numberedLines("big ", 0, 2000));
    p.pipeline.showReceived(numberedLines("big ", 2000, 2000));
    QVERIFY(p.right.front() > 0);
    for (const bool hex : {true, false, true}) {
        const QByteArray left = p.left.text();
        const QByteArray right = p.right.text();
        p.options.hexSelected = hex;
        if (hex) {
            p.modes.switchToHex();
            QCOMPARE(p.left.text(), toHex(left));
            QCOMPARE(p.right.text(), toHex(right));
        } else {
            p.modes.switchToAscii();
            QCOMPARE(p.left.text(), tokensToText(left));
            QCOMPARE(p.right.text(), tokensToText(right));
        }
        View leftView(p.left, 42);
        View rightView(p.right, 43);
        const qint64 commandStart = p.left.end();
        p.renderer.renderSent("AT\r");
        const qint64 answerStart = p.right.end();
        p.arrive("OK\r\n");
        leftView.catchUp();
        rightView.catchUp();
        QVERIFY(rightView.emptyRowsAtEnd() < View::rowsInView);
        QVERIFY(qAbs(rightView.rowsBelow(answerStart) - leftView.rowsBelow(commandStart)) <= 1);
    }
}

// Clear Display empties the left pane; the next answer levels it with the
// right pane's end by no more empty lines than the right pane holds lines,
// and the exchanges after it stand side by side again.
void TestLevelPanes::clearedLeftPaneInALongSession()
{
    Panes p(true, false);
    p.renderer.renderSent("LIST\r");
    for (int i = 0; i < 10; ++i)
        p.pipeline.showReceived(numberedLines("big ", 2000 * i, 2000));
    QVERIFY(p.right.front() > 0);
    p.left.clear();
    p.renderer.renderSent("AT\r");
    p.arrive("OK\r\n");
    QVERIFY(p.left.text().startsWith("AT\r\n"));
    QVERIFY((p.left.length() - 4) / 2 <= p.right.lineCount(42) - 1);
    View leftView(p.left, 42);
    View rightView(p.right, 43);
    const qint64 commandStart = p.left.end();
    p.renderer.renderSent("AT\r");
    const qint64 answerStart = p.right.end();
    p.arrive("OK\r\n");
    leftView.catchUp();
    rightView.catchUp();
    QCOMPARE(rightView.emptyRowsAtEnd(), 1);
    QCOMPARE(rightView.rowsBelow(answerStart), leftView.rowsBelow(commandStart));
}

QTEST_GUILESS_MAIN(TestLevelPanes)
#include "tst_levelpanes.moc"
