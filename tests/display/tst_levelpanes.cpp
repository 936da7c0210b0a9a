// The panes kept level, or each flowing on its own: what both panes show
// after an exchange with an echoing device and with a command/response
// device, in ASCII and in HEX.

#include "base/terminaloptions.h"
#include "display/displaymodeswitch.h"
#include "display/keyboardinput.h"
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

    // Bytes arriving from the far end, as the comm event handler takes them.
    void arrive(const QByteArray &bytes)
    {
        port.receive(bytes);
        QCoreApplication::processEvents();
        const QByteArray block = port.input();
        if (!block.isEmpty())
            pipeline.showReceived(block);
    }

    // A key typed in the left pane; the pane takes it in as the widget does.
    void type(char c)
    {
        if (keys.leftPaneKey(uchar(c)))
            left.append(c == '\r' ? QByteArray("\r\n") : QByteArray(1, c));
    }
};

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

QTEST_GUILESS_MAIN(TestLevelPanes)
#include "tst_levelpanes.moc"
