/*
 * Tests KeyboardInput, which handles keys typed in either pane. The Keyboard fixture joins a
 * FakePort through LineTraffic, ScriptedPrompts answering message boxes, the options, the renderer
 * and a DisplayModeSwitch. Two callbacks set the selector to ASCII and count left-pane focus
 * calls. The cases check when a left-pane key is written and taken in, the closed-port warning,
 * send times carried into the next pane edit and failed writes. They also check levelling past 41
 * characters, the return to ASCII on typing in HEX, and right-pane keys passed to the left pane.
 */
#include "base/terminaloptions.h"
#include "display/displaymodeswitch.h"
#include "display/keyboardinput.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "transfer/linetraffic.h"

#include <QtTest>

namespace {

struct Keyboard {
    PaneText left, right;
    FakePort port;
    ScriptedPrompts prompts;
    TerminalOptions options;
    LineTraffic traffic{port};
    PaneRenderer renderer{left, right, options};
    DisplayModeSwitch modes{renderer};
    KeyboardInput keys{traffic, prompts, options, renderer};
    int focused = 0;
    Keyboard()
    {
        // Clears the selector before switching, the order a click on the selector gives.
        keys.setSelectAscii([this] {
            options.hexSelected = false;
            modes.switchToAscii();
        });
        keys.setFocusLeftPane([this] { ++focused; });
    }
};

} // namespace

class TestKeyboardInput : public QObject
{
    Q_OBJECT
private slots:
    void leftPaneKey_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<bool>("takenIn");
        QTest::addColumn<bool>("sent");
        QTest::newRow("open, echo off") << true << false << true << true;
        QTest::newRow("open, echo on") << true << true << true << true;
        // With the port closed, a key is taken in only when echo is on, and it is never written.
        QTest::newRow("closed, echo off") << false << false << false << false;
        QTest::newRow("closed, echo on") << false << true << true << false;
    }
    void leftPaneKey()
    {
        QFETCH(bool, open);
        QFETCH(bool, echo);
        QFETCH(bool, takenIn);
        QFETCH(bool, sent);
        Keyboard k;
        QVERIFY(k.port.setPortOpen(open).ok());
        k.options.echoEnabled = echo;
        // Queues the Ok answer for the warning box that the closed-port rows show.
        k.prompts.answers = {Prompts::Answer::Ok};
        QCOMPARE(k.keys.leftPaneKey('A'), takenIn);
        QCOMPARE(k.port.written(), sent ? QByteArray("A") : QByteArray());
        QCOMPARE(k.prompts.messages().size(), open ? 0 : 1);
        if (!open) {
            const auto box = k.prompts.messages().first();
            QCOMPARE(box.text, QStringLiteral("Please open a port before,\r\ntrying to transmit a key strokes."));
            QCOMPARE(box.icon, Prompts::Icon::Warning);
            QCOMPARE(box.buttons, Prompts::Buttons::Ok);
            QCOMPARE(box.title, QStringLiteral("Cannot Transmit"));
        }
        QVERIFY(k.left.isEmpty());   // the pane itself takes the key in
    }

    // A key that went out takes the time of its send into the pane's edit
    // that follows; one typed with the port closed has none, and an edit
    // after the pane is done with the key has none.
    void typedKeyKeepsItsSendTime_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("timed");
        QTest::newRow("sent") << true << true;
        QTest::newRow("port closed, echo on") << false << false;
    }
    void typedKeyKeepsItsSendTime()
    {
        QFETCH(bool, open);
        QFETCH(bool, timed);
        Keyboard k;
        FakeClock clock;
        k.traffic.setClock(&clock);
        k.renderer.setClock(&clock);
        QVERIFY(k.port.setPortOpen(open).ok());
        k.options.echoEnabled = true;
        k.prompts.answers = {Prompts::Answer::Ok};
        // Read before the key is sent, while the fake clock stands still, so this is the send
        // time.
        const qint64 sentUs = clock.nowUs();
        QVERIFY(k.keys.leftPaneKey('A'));
        clock.advance(40);   // the pane takes the key in later
        k.left.applyUserEdit(0, 0, "A");
        // The edit at offset 0 puts 'A' at the pane's first absolute position, front().
        QCOMPARE(k.left.times().timeAt(k.left.front()), timed ? std::optional<qint64>(sentUs) : std::nullopt);
        // Clears the typed time, so the next edit carries no time.
        k.left.setTypedTime(std::nullopt);
        k.left.applyUserEdit(1, 0, "b");
        QCOMPARE(k.left.times().timeAt(k.left.front() + 1), std::nullopt);
    }

    void enterSendsOneCr()
    {
        Keyboard k;
        QVERIFY(k.port.setPortOpen(true).ok());
        QVERIFY(k.keys.leftPaneKey('\r'));
        QVERIFY(k.keys.leftPaneKey(0xE9));
        // Enter goes out as a single CR rather than CR LF, and 0xE9 goes out unchanged as its own
        // write.
        QCOMPARE(k.port.writes, (QList<QByteArray>{QByteArray("\r"), QByteArray("\xe9")}));
    }

    void failedWriteIsReported()
    {
        Keyboard k;
        QVERIFY(k.port.setPortOpen(true).ok());
        // With a failure set under "output", the key is not taken, and the failure's text becomes
        // the message shown.
        k.port.failures.insert(QStringLiteral("output"), QStringLiteral("Write failed"));
        k.prompts.answers = {Prompts::Answer::Ok};
        QVERIFY(!k.keys.leftPaneKey('A'));
        QCOMPARE(k.prompts.messages().size(), 1);
        QCOMPARE(k.prompts.messages().first().text, QStringLiteral("Write failed"));
    }

    // The panes are levelled by lines only when the left pane already holds
    // more than 41 characters.
    void alignsAfterFortyOne_data()
    {
        QTest::addColumn<int>("leftLength");
        QTest::addColumn<QByteArray>("rightAfter");
        QTest::newRow("41: not aligned") << 41 << QByteArray();
        // A 42-character left pane gets one CR LF pair added to the right pane on the next key. A
        // 41-character one gets none.
        QTest::newRow("42: aligned") << 42 << QByteArray("\r\n");
    }
    void alignsAfterFortyOne()
    {
        QFETCH(int, leftLength);
        QFETCH(QByteArray, rightAfter);
        Keyboard k;
        QVERIFY(k.port.setPortOpen(true).ok());
        k.left.setText(QByteArray(leftLength, 'x'));
        k.keys.leftPaneKey('y');
        QCOMPARE(k.right.text(), rightAfter);
    }

    void typingInHexTurnsPanesBack()
    {
        Keyboard k;
        QVERIFY(k.port.setPortOpen(true).ok());
        k.left.setText("AT\r\n");
        k.right.setText("OK");
        k.options.hexSelected = true;
        k.modes.switchToHex();
        QCOMPARE(k.left.text(), QByteArray("<41><54><0D><0A>"));
        // Typing in HEX calls the select-ASCII callback, so both panes are back in text form
        // before 'Z' goes out.
        QVERIFY(k.keys.leftPaneKey('Z'));
        QVERIFY(!k.options.hexSelected);
        QVERIFY(!k.modes.hexDisplay());
        QCOMPARE(k.left.text(), QByteArray("AT\r\n"));
        QCOMPARE(k.right.text(), QByteArray("OK"));
        QCOMPARE(k.port.written(), QByteArray("Z"));
    }

    void rightPaneKeyMovesToLeftPane_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("handledByRightPane");
        QTest::addColumn<QByteArray>("leftAfter");
        // A right-pane key is added to the left pane as plain text and is not written, even when
        // the selector shows HEX but the panes were never converted.
        QTest::newRow("x") << false << int('x') << false << QByteArray("ab\r\nx");
        QTest::newRow("x while HEX is plain") << true << int('x') << false << QByteArray("ab\r\nx");
        // Enter passed this way adds a lone CR, not CR LF.
        QTest::newRow("Enter") << false << 13 << false << QByteArray("ab\r\n\r");
        // The copy key stays with the right pane: the left pane is untouched and focus does not
        // move.
        QTest::newRow("copy key passes through") << false << 3 << true << QByteArray("ab\r\n");
    }
    void rightPaneKeyMovesToLeftPane()
    {
        QFETCH(bool, hex);
        QFETCH(int, code);
        QFETCH(bool, handledByRightPane);
        QFETCH(QByteArray, leftAfter);
        Keyboard k;
        QVERIFY(k.port.setPortOpen(true).ok());
        k.left.setText("ab\r\n");
        k.options.hexSelected = hex;
        QCOMPARE(k.keys.rightPaneKey(code), handledByRightPane);
        QCOMPARE(k.left.text(), leftAfter);
        QCOMPARE(k.focused, handledByRightPane ? 0 : 1);
        QCOMPARE(k.port.written(), QByteArray());
        QCOMPARE(k.options.hexSelected, hex);
    }
};

QTEST_GUILESS_MAIN(TestKeyboardInput)
#include "tst_keyboardinput.moc"
