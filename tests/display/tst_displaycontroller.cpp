/*
 * Drives the terminal window's display through its real widgets. Terminal builds the main window
 * with the connection, transfer and display controllers wired to a fake port, a fake clock,
 * scripted prompts and a temporary settings store, then shows it so keys and clicks reach the
 * panes. Each test feeds text through the display's renderer or pipeline, or works the window's
 * radio buttons, actions and keys. It then checks pane contents, the options record, what the port
 * wrote and which message boxes were asked for. The HEX warning blocks the click that opens it, so
 * its checks run from a zero-delay timer.
 */
#include "settings/optionsstore.h"
#include "temporarystore.h"
#include "transfer/linetraffic.h"
#include "readfile.h"
#include "app/ui/connectioncontroller.h"
#include "base/terminaloptions.h"
#include "app/ui/frmterminal.h"
#include "display/ui/displaycontroller.h"
#include "display/ui/frmhexwarning.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "transfer/commlog.h"
#include "transfer/ui/transfercontroller.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The main window with its display and its log joined, a fake port and
// scripted prompts.
struct Terminal {
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    TerminalOptions options;
    // Members are built in the order declared, so prompts, port and settings exist before log,
    // traffic and optionsStore take them.
    CommLog log{prompts};
    LineTraffic traffic{port};
    TemporaryStore settings;
    OptionsStore optionsStore{settings};
    frmTerminal window;
    // Created in the constructor with the window as its last argument, and never deleted here.
    DisplayController *display;

    Terminal()
    {
        // The connection and transfer controllers are not kept; they share port, clock, prompts
        // and options with the test.
        auto *connection = new ConnectionController(window.connectionControls(), port, clock, prompts, options,
                                                    optionsStore, &window);
        new TransferController(window.transferControls(), traffic, clock, prompts, *connection, log, &window);
        display = new DisplayController(window.displayControls(), traffic, prompts, options, log, &window);
        // Tests compare whole pane contents, so they start from emptyPanes().
        display->emptyPanes();
        window.show();
        // Keys and focus need a shown, exposed window; a failed QVERIFY here only leaves the
        // constructor.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
    }
    // The left pane holds what was sent, the right what was received; both are found by object
    // name.
    PaneEdit *left() { return window.findChild<PaneEdit *>(QStringLiteral("txtTxData")); }
    PaneEdit *right() { return window.findChild<PaneEdit *>(QStringLiteral("txtTerm")); }
    QRadioButton *option(const char *name) { return window.findChild<QRadioButton *>(QLatin1String(name)); }
    QAction *action(const char *name) { return window.findChild<QAction *>(QLatin1String(name)); }
    frmHexWarning *warning() { return window.findChild<frmHexWarning *>(QStringLiteral("frmHexWarning")); }
    void click(const char *option)
    {
        QRadioButton *b = this->option(option);
        // Clicks at mid-height, 8 pixels in from the left edge, not at the centre of the button.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
};

} // namespace

class TestDisplayController : public QObject
{
    Q_OBJECT
private slots:
    void coloursThePanesAndShowsWhatPasses()
    {
        Terminal t;
        // Sent text is red on the left and received text blue on the right.
        QCOMPARE(t.left()->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(t.right()->palette().color(QPalette::Text), QColor(0, 0, 255));
        auto *frame = t.window.findChild<QFrame *>(QStringLiteral("Frame1"));
        QCOMPARE(frame->x(), 719 - 24);
        // Sent text gets a line feed after its carriage return; received text shows as it came.
        t.display->renderer().renderSent("AT\r");
        t.display->pipeline().showReceived("OK\r\n");
        QCOMPARE(t.left()->pane().text(), QByteArray("AT\r\n"));
        QCOMPARE(t.right()->pane().text(), QByteArray("OK\r\n"));
        // The widget text catches up with the pane later, and CR LF shows as one line break.
        QTRY_COMPARE(t.right()->toPlainText(), QStringLiteral("OK\n"));
    }

    void typingInTheLeftPane_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("pane");
        QTest::addColumn<int>("boxes");
        QTest::newRow("open, echo off") << true << false << QByteArray("AT\r") << QByteArray("AT\r\n") << 0;
        QTest::newRow("open, echo on") << true << true << QByteArray("AT\r") << QByteArray("AT\r\n") << 0;
        // A closed port sends nothing and asks for one "Cannot Transmit" box per key, A, T and
        // Return; with echo on the typed text still shows.
        QTest::newRow("closed, echo off") << false << false << QByteArray() << QByteArray() << 3;
        QTest::newRow("closed, echo on") << false << true << QByteArray() << QByteArray("AT\r\n") << 3;
    }
    void typingInTheLeftPane()
    {
        QFETCH(bool, open);
        QFETCH(bool, echo);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, pane);
        QFETCH(int, boxes);
        Terminal t;
        QVERIFY(t.port.setPortOpen(open).ok());
        t.options.echoEnabled = echo;
        // One answer for each of the three boxes the closed-port rows expect.
        t.prompts.answers = {Prompts::Answer::Ok, Prompts::Answer::Ok, Prompts::Answer::Ok};
        QTest::keyClicks(t.left(), QStringLiteral("AT"));
        QTest::keyClick(t.left(), Qt::Key_Return);
        QCOMPARE(t.port.written(), sent);
        QCOMPARE(t.left()->pane().text(), pane);
        QCOMPARE(t.prompts.messages().size(), boxes);
        if (boxes)
            QCOMPARE(t.prompts.messages().first().title, QStringLiteral("Cannot Transmit"));
    }

    // A key typed into a left pane holding more than 41 characters levels
    // the panes by lines, before the pane takes the key in.
    void keyAfterFortyOneAligns()
    {
        Terminal t;
        QVERIFY(t.port.setPortOpen(true).ok());
        // 42 characters, one more than the limit.
        t.left()->pane().setText(QByteArray(42, 'x'));
        QTest::keyClick(t.left(), Qt::Key_Y);
        // Levelling adds a line break to the right pane.
        QCOMPARE(t.right()->pane().text(), QByteArray("\r\n"));
        // The key still goes into the left pane after the levelling.
        QCOMPARE(t.left()->pane().text(), QByteArray(42, 'x') + "y");
    }

    void typingWhileHexTurnsBackToAscii()
    {
        Terminal t;
        QVERIFY(t.port.setPortOpen(true).ok());
        t.left()->pane().setText("AB");
        t.right()->pane().setText("OK");
        t.click("HEX");
        QVERIFY(t.option("HEX")->isChecked());
        QVERIFY(t.options.hexSelected);
        // In HEX each byte shows as <XX>.
        QCOMPARE(t.left()->pane().text(), QByteArray("<41><42>"));
        // Typing switches back to ASCII first, so "AB" returns as text, "C" follows it and is
        // sent.
        QTest::keyClicks(t.left(), QStringLiteral("C"));
        QVERIFY(t.option("ASCII")->isChecked());
        QVERIFY(!t.options.hexSelected);
        QCOMPARE(t.left()->pane().text(), QByteArray("ABC"));
        QCOMPARE(t.right()->pane().text(), QByteArray("OK"));
        QCOMPARE(t.port.written(), QByteArray("C"));
        // Without flush() the widget's text may lag behind the pane.
        t.left()->flush();
        QCOMPARE(t.left()->toPlainText(), QStringLiteral("ABC"));
    }

    void keysInTheRightPaneMoveLeft()
    {
        Terminal t;
        QVERIFY(t.port.setPortOpen(true).ok());
        t.left()->pane().setText("AT");
        t.right()->pane().setText("hello");
        t.right()->setFocus();
        QTest::keyClick(t.right(), Qt::Key_X);
        // A key in the right pane goes into the left pane and is not sent, even with the port
        // open.
        QCOMPARE(t.left()->pane().text(), QByteArray("ATx"));
        QCOMPARE(t.right()->pane().text(), QByteArray("hello"));
        QCOMPARE(t.port.written(), QByteArray());
        // Focus moves to the left pane after the event, so it is polled.
        QTRY_VERIFY(t.left()->hasFocus());

        // The copy key copies in the right pane and stays there.
        t.right()->setFocus();
        t.right()->selectAll();
        QTest::keyClick(t.right(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(t.left()->pane().text(), QByteArray("ATx"));
        QVERIFY(t.right()->hasFocus());
    }

    void clearDisplay()
    {
        Terminal t;
        t.left()->pane().setText("sent");
        t.right()->pane().setText("received");
        // This action clears only the left pane; "Clear Display" clears both.
        t.action("mnuClrDisplay")->trigger();
        QVERIFY(t.left()->pane().isEmpty());
        QCOMPARE(t.right()->pane().text(), QByteArray("received"));
        t.left()->pane().setText("sent");
        t.action("Clear Display")->trigger();
        QVERIFY(t.left()->pane().isEmpty());
        QVERIFY(t.right()->pane().isEmpty());
    }

    void lineFeedOptionsFollowTheirMarks()
    {
        Terminal t;
        QVERIFY(!t.options.appendLineFeeds && !t.options.deleteLineFeeds);
        t.action("mnuAppend")->trigger();
        QVERIFY(t.action("mnuAppend")->isChecked());
        QVERIFY(t.options.appendLineFeeds);
        t.display->pipeline().showReceived("A\rB");
        // With line feeds appended, each received CR is followed by LF.
        QCOMPARE(t.right()->pane().text(), QByteArray("A\r\nB"));
        t.action("mnuAppend")->trigger();
        t.action("mnuLineFeeds")->trigger();
        QVERIFY(!t.options.appendLineFeeds && t.options.deleteLineFeeds);
        // With line feeds deleted, the received CR LF keeps only its CR.
        t.display->pipeline().showReceived("\r\nC");
        QCOMPARE(t.right()->pane().text(), QByteArray("A\r\nB\rC"));
    }

    void logMenusAndCaption()
    {
        QTemporaryDir dir;
        Terminal t;
        // The scripted prompt supplies the file name the open action asks for.
        t.prompts.files.append(dir.filePath("trace.log"));
        t.action("mnuOpenLog")->trigger();
        QCOMPARE(t.window.windowTitle(), QStringLiteral("Corvane Terminal - trace.log"));
        QVERIFY(!t.action("mnuOpenLog")->isEnabled());
        QVERIFY(!t.action("OpenLogFile")->isEnabled());
        QVERIFY(t.action("mnuCloseLog")->isEnabled());
        QVERIFY(t.action("CloseLogFile")->isEnabled());
        QVERIFY(t.log.isLogOpen());

        // NUL and 0xFF reach the log file unchanged.
        t.display->pipeline().showReceived(QByteArray("raw\0\xff", 5));
        t.action("CloseLogFile")->trigger();
        QCOMPARE(t.window.windowTitle(), QStringLiteral("Corvane Terminal"));
        QVERIFY(t.action("mnuOpenLog")->isEnabled());
        QVERIFY(t.action("OpenLogFile")->isEnabled());
        QVERIFY(!t.action("mnuCloseLog")->isEnabled());
        QVERIFY(!t.action("CloseLogFile")->isEnabled());
        QCOMPARE(readFile(dir.filePath("trace.log")), QByteArray("raw\0\xff", 5));

        t.prompts.files.append(dir.filePath("trace.log"));
        // With No as the answer when the same file opens again, the file keeps its contents and
        // "+" is added after them.
        t.prompts.answers = {Prompts::Answer::No};
        t.action("OpenLogFile")->trigger();
        t.display->pipeline().showReceived("+");
        t.action("mnuCloseLog")->trigger();
        QCOMPARE(readFile(dir.filePath("trace.log")), QByteArray("raw\0\xff+", 6));
    }

    void hexWarningWindow()
    {
        Terminal t;
        t.left()->pane().setText("ATZ\r\n");   // 20 characters of tokens
        bool checked = false;
        // The warning blocks inside the HEX click, so these checks run from a timer fired while it
        // waits; checked proves they ran.
        QTimer::singleShot(0, [&] {
            frmHexWarning *w = t.warning();
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->windowTitle(), QStringLiteral("HEX Warning"));
            QCOMPARE(w->size(), QSize(337, 291));
            QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblWarning"))->text(),
                     QStringLiteral("When you convert from ASCII to HEX you will see additional line feeds and "
                                    "carriage returns that were neither sent during your transmission nor actually "
                                    "sent by the far end.  This is so ASCII characters line up between the two "
                                    "windows in relative order of occurrence.  To see only what you actually "
                                    "transmitted and received from the far end in HEX, you should operate in HEX "
                                    "during the actual transmissions."));
            QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("cmdOKClose"))->text(), QStringLiteral("OK"));
            QCOMPARE(w->findChild<QCheckBox *>(QStringLiteral("chkDontShowAgain"))->text(),
                     QStringLiteral("Check here if you do not want to see this warning again."));
            // Received data is shown while the warning waits, in HEX.
            t.display->pipeline().showReceived("OK");
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cmdOKClose")), Qt::LeftButton);
            checked = true;
        });
        t.click("HEX");
        QVERIFY(checked);
        QVERIFY(!t.warning()->isVisible());
        // "OK" received during the warning is already shown as its hex bytes.
        QVERIFY(t.right()->pane().text().startsWith("<4F><4B>"));

        // Ticking the box hides the warning and keeps it away.
        QTimer::singleShot(0, [&] {
            auto *box = t.warning()->findChild<QCheckBox *>(QStringLiteral("chkDontShowAgain"));
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        });
        t.click("HEX");
        QVERIFY(!t.warning()->isVisible());
        // dontShowAgain() is set by the box ticked in the timer.
        QVERIFY(t.warning()->dontShowAgain());
        t.click("ASCII");
        QCOMPARE(t.left()->pane().text(), QByteArray("ATZ\r\n"));
        t.click("HEX");   // would wait for ever if the warning showed
        QVERIFY(!t.warning()->isVisible());
        QCOMPARE(t.left()->pane().text(), QByteArray("<41><54><5A><0D><0A>"));
    }
};

// The panes and dialogs are widgets, so a full application is needed.
QTEST_MAIN(TestDisplayController)
#include "tst_displaycontroller.moc"
