/*
 * Tests the terminal window's Send Text File, Dial and Hang Up commands, with a TransferController
 * and ConnectionController running on a fake port, fake clock and scripted prompts. Each test
 * builds a Fixture, queues the prompt answers, and schedules callbacks on the fake clock with
 * clock.at. It then triggers a menu item or toolbar button. The scheduled callbacks run while the
 * triggered command is still under way, as the checks made after the trigger rely on. Afterwards
 * the tests check the bytes written to the port, the enabled state of each menu item and toolbar
 * button pair, the status panels and the messages shown.
 */
#include "settings/optionsstore.h"
#include "temporarystore.h"
#include "transfer/linetraffic.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmterminal.h"
#include "base/terminaloptions.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "shownmessages.h"
#include "transfer/commlog.h"
#include "transfer/ui/transfercontroller.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Expected result of enabled() when the menu item and its toolbar button are both enabled: the
// menu item comes first, then the button.
const QList<bool> On{true, true};
// Expected result of enabled() when the menu item and its toolbar button are both disabled.
const QList<bool> Off{false, false};

// Members are built in declaration order and destroyed in reverse. traffic needs port and
// optionsStore needs settings, so each of those is declared after what it uses.
struct Fixture
{
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    TerminalOptions options;
    CommLog log{prompts};   // outlives the window's parts
    LineTraffic traffic{port};
    TemporaryStore settings;
    OptionsStore optionsStore{settings};
    frmTerminal window;
    // Parented to window, so the window deletes it; the fixture only keeps the pointer.
    TransferController *controller = nullptr;
    // Holds the file that prepareSend writes and queues for the file prompt.
    QTemporaryDir dir;
    // Fake clock time at construction; tests schedule their callbacks as offsets from it, such as
    // start + 100.
    qint64 start = 0;

    Fixture()
    {
        // The port display, window-owned.
        auto *connection = new ConnectionController(window.connectionControls(), port, clock, prompts, options,
                                                    optionsStore, &window);
        // The connection controller has to exist before this line, because the transfer controller
        // keeps a reference to it.
        controller = new TransferController(window.transferControls(), traffic, clock, prompts, *connection, log, &window);
        // Points the fake port at the fake clock's current time, so the port and the controllers
        // read the same milliseconds.
        port.clockMs = clock.nowRef();
        start = clock.nowMs();
    }

    // Looks the progress dialog up by object name and returns nullptr until one exists. The tests
    // dereference it after a send ends, so the dialog has to persist once hidden.
    QDialog *progress() const { return window.findChild<QDialog *>(QStringLiteral("frmCancelSend")); }
    // The menu item and the toolbar button that do the same thing.
    QList<bool> enabled(const char *item, const char *button) const
    {
        // Menu item first, then the toolbar button, the same order as On and Off.
        return {window.menuItem(QLatin1String(item))->isEnabled(), window.toolbarButton(QLatin1String(button))->isEnabled()};
    }

    // A send of size bytes that stays queued until the test drains it.
    QByteArray prepareSend(int size)
    {
        // Fills the content with a repeating alphabet, so byte 0 is 'a' and byte 27 is 'b'. A
        // misplaced or dropped byte then shows up in a comparison.
        QByteArray content(size, 'x');
        for (int i = 0; i < size; ++i)
            content[i] = char('a' + i % 26);
        const QString path = dir.filePath(QStringLiteral("send.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        // Queued as the answer to the file prompt that Send Text File asks.
        prompts.files << path;
        (void)port.setPortOpen(true);
        // Written bytes stay queued in the port until a test callback drains them, so the send is
        // still running when the scheduled checks fire.
        port.holdOutput = true;
        // Both send controls are enabled directly here rather than through the controller's own
        // state.
        window.menuItem(QStringLiteral("mnuSendText"))->setEnabled(true);
        window.toolbarButton(QStringLiteral("TransmitTextFile"))->setEnabled(true);
        return content;
    }
};

} // namespace

class TestTransferController : public QObject
{
    Q_OBJECT
private slots:
    // The C locale formats numbers without group separators, so progress text such as "2560
    // bytes/s" compares literally.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Each command runs from its menu item and from its toolbar button.
    void commandsRunFromMenuAndToolbar_data()
    {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("firstQuestion");
        // Each of the three commands gets one row from the menu and one from the toolbar, six rows
        // in all.
        for (bool menu : {true, false}) {
            const char *via = menu ? " from the menu" : " from the toolbar";
            QTest::newRow(qPrintable(QStringLiteral("send file") + via)) << "mnuSendText" << "TransmitTextFile" << menu << "Send Text File";
            QTest::newRow(qPrintable(QStringLiteral("dial") + via)) << "mnuDial" << "DialPhoneNumber" << menu << "Enter Phone Number:";
            // Hang Up asks no question, and an empty firstQuestion chooses the write-and-close
            // check.
            QTest::newRow(qPrintable(QStringLiteral("hang up") + via)) << "mnuHangUp" << "HangUpPhone" << menu << QString();
        }
    }
    void commandsRunFromMenuAndToolbar()
    {
        QFETCH(QString, menuItem);
        QFETCH(QString, button);
        QFETCH(bool, fromMenu);
        QFETCH(QString, firstQuestion);
        Fixture f;
        QVERIFY(f.port.setPortOpen(true));
        // A cancelled file dialog and an empty input answer, so that Send and Dial stop after
        // their first question.
        f.prompts.files << std::nullopt;
        f.prompts.inputs << QString();
        f.window.menuItem(menuItem)->setEnabled(true);
        f.window.toolbarButton(button)->setEnabled(true);

        if (fromMenu)
            f.window.menuItem(menuItem)->trigger();
        else
            f.window.toolbarClick(button);

        if (firstQuestion.isEmpty()) {
            QCOMPARE(f.port.written(), QByteArray("ATH"));
            QVERIFY(!f.port.portOpen());
        } else {
            QCOMPARE(f.prompts.asked.size(), 1);
            QCOMPARE(f.prompts.asked[0].text, firstQuestion);
        }
    }

    void dialEnablesHangUpAndHangUpDisablesIt()
    {
        Fixture f;
        // The port starts closed here. Dial opens it, and only then does Hang Up become enabled.
        f.prompts.inputs << QStringLiteral("5551234");
        QCOMPARE(f.enabled("mnuHangUp", "HangUpPhone"), Off);
        f.window.toolbarClick(QStringLiteral("DialPhoneNumber"));
        QVERIFY(f.port.portOpen());
        QCOMPARE(f.enabled("mnuHangUp", "HangUpPhone"), On);
        f.window.menuItem(QStringLiteral("mnuHangUp"))->trigger();
        QCOMPARE(f.enabled("mnuHangUp", "HangUpPhone"), Off);
        // The dial command ends in CRLF; ATH follows it with nothing appended.
        QCOMPARE(f.port.written(), QByteArray("ATDT5551234\r\nATH"));
    }

    // Dial on a closed port opens it through the window's toggle; Hang Up
    // leaves the whole port-closed display.
    void dialOpensThePortAndHangUpShowsItClosed()
    {
        Fixture f;
        // An answer that is written verbatim after ATDT, as the check on written bytes shows.
        f.prompts.inputs << QStringLiteral("#-###-###-####");
        f.window.menuItem(QStringLiteral("mnuDial"))->trigger();
        QVERIFY(f.port.portOpen());
        QVERIFY(f.window.menuItem(QStringLiteral("mnuOpen"))->isChecked());
        QCOMPARE(f.window.statusPanel(QStringLiteral("Settings"))->text(), QStringLiteral("Settings: 9600,n,8,1"));
        QVERIFY(f.window.connectTimer()->isActive());
        QCOMPARE(f.enabled("mnuSendText", "TransmitTextFile"), On);

        // These panels are set to non-empty text first, so that Hang Up clearing them can be
        // observed.
        f.window.statusPanel(QStringLiteral("Status"))->setText(QStringLiteral("Status: RING"));
        f.window.statusPanel(QStringLiteral("ConnectTime"))->setText(QStringLiteral(" 00:00:07"));
        f.window.toolbarClick(QStringLiteral("HangUpPhone"));

        QVERIFY(!f.port.portOpen());
        QCOMPARE(f.port.written(), QByteArray("ATDT#-###-###-####\r\nATH"));
        QCOMPARE(f.window.statusPanel(QStringLiteral("Status"))->text(), QStringLiteral("Status: "));
        QCOMPARE(f.window.statusPanel(QStringLiteral("Settings"))->text(), QStringLiteral("Settings: "));
        QCOMPARE(f.window.statusPanel(QStringLiteral("ConnectTime"))->text(), QString());
        QVERIFY(!f.window.connectTimer()->isActive());
        QVERIFY(!f.window.menuItem(QStringLiteral("mnuOpen"))->isChecked());
        QVERIFY(!f.window.connectedPictureInFront());
        QCOMPARE(f.enabled("mnuSendText", "TransmitTextFile"), Off);
        QCOMPARE(f.enabled("mnuHangUp", "HangUpPhone"), Off);
        QCOMPARE(f.enabled("mnuDial", "DialPhoneNumber"), On);
        QVERIFY(f.prompts.messages().isEmpty());
    }

    // A device that vanishes during a send is reported once, by the port's
    // handler; the send ends and the window shows the port closed.
    void deviceLostDuringASendIsReportedOnce()
    {
        Fixture f;
        f.prepareSend(5000);
        f.prompts.answers << Prompts::Answer::Ok;
        // At 10 ms the device disappears while the 5000 bytes are still held in the port's queue.
        f.clock.at(f.start + 10, [&f] { f.port.loseDevice(QStringLiteral("Device unplugged")); });

        f.window.toolbarClick(QStringLiteral("TransmitTextFile"));

        QCOMPARE(shownMessages(f.prompts), QStringList{warning("Device unplugged")});
        // Only the first write reached the port; the send stopped instead of writing more.
        QCOMPARE(f.port.writes.size(), 1);
        QVERIFY(!f.progress()->isVisible());
    }

    void progressWindowDuringASend()
    {
        Fixture f;
        const QByteArray content = f.prepareSend(1300);
        const QString path = f.dir.filePath(QStringLiteral("send.txt"));
        bool checked = false;
        // Releases 256 held bytes at 100 ms. At 200 ms the rate shown is 256 bytes / 0.1 s = 2560
        // bytes/s.
        f.clock.at(f.start + 100, [&f] { f.port.queued -= 256; });
        f.clock.at(f.start + 200, [&] {
            QDialog *w = f.progress();
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->windowTitle(), QStringLiteral("Velmora"));
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(!w->isModal());
            QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
                     QStringLiteral("Transmitting Text File - ") + path);
            QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("Command1"))->text(), QStringLiteral("Cancel"));
            // 256 of the first 512 bytes out after 100 ms.
            const QString figures = w->findChild<QProgressBar *>()->text();
            QVERIFY2(figures.contains(QLatin1String("256 of 1300 bytes")), qPrintable(figures));
            QVERIFY2(figures.contains(QLatin1String("2560 bytes/s")), qPrintable(figures));
            QCOMPARE(f.enabled("mnuSendText", "TransmitTextFile"), Off);
            checked = true;
            // Drains the rest of the first chunk once the figures are checked.
            f.port.drain();
        });
        // Two more drains let the remaining bytes of the 1300 leave, so the send finishes and the
        // trigger returns.
        f.clock.at(f.start + 300, [&f] { f.port.drain(); });
        f.clock.at(f.start + 400, [&f] { f.port.drain(); });

        f.window.menuItem(QStringLiteral("mnuSendText"))->trigger();

        QVERIFY(checked);
        QCOMPARE(f.port.written(), content);
        QVERIFY(!f.progress()->isVisible());
        QCOMPARE(f.enabled("mnuSendText", "TransmitTextFile"), On);
    }

    void cancelFromTheProgressWindow_data()
    {
        // Three ways of dismissing the dialog, each of which must cancel the send in the same way.
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "click";
        QTest::newRow("Escape key") << "escape";
        QTest::newRow("close box") << "close";
    }
    void cancelFromTheProgressWindow()
    {
        QFETCH(QString, how);
        Fixture f;
        const QByteArray content = f.prepareSend(5000);
        // The first drain at 10 ms lets the send get under way; the cancel follows at 15 ms, with
        // bytes still pending.
        f.clock.at(f.start + 10, [&f] { f.port.drain(); });
        f.clock.at(f.start + 15, [&] {
            QDialog *w = f.progress();
            if (how == QLatin1String("click"))
                QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
        });

        f.window.toolbarClick(QStringLiteral("TransmitTextFile"));

        // The chunk under way is not recalled; nothing follows it.
        QCOMPARE(f.port.written(), content.left(1024));
        // After a cancel, the dialog hides, both send controls come back on and no message is
        // shown.
        QVERIFY(!f.progress()->isVisible());
        QCOMPARE(f.enabled("mnuSendText", "TransmitTextFile"), On);
        QVERIFY(f.prompts.messages().isEmpty());
    }

    // While a send runs, the progress window takes the activation back from
    // another window of the program; once the send is over it no longer does.
    void progressWindowTakesActivationBack()
    {
        Fixture f;
        f.prepareSend(1024);
        // Activation needs real, exposed windows, so the main window is shown and the test waits
        // for it.
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        bool retaken = false;
        f.clock.at(f.start + 10, [&] {
            QVERIFY(f.progress()->isVisible());
            // Moves activation to the main window while the send is running.
            f.window.activateWindow();
            QApplication::setActiveWindow(&f.window);
        });
        f.clock.at(f.start + 20, [&] {
            // Ten milliseconds later, records whether the progress dialog has taken the activation
            // back.
            retaken = QApplication::activeWindow() == f.progress();
            f.port.drain();
        });
        f.clock.at(f.start + 30, [&f] { f.port.drain(); });

        f.window.menuItem(QStringLiteral("mnuSendText"))->trigger();

        QVERIFY(retaken);
        // Once the send has ended, activating the main window holds after the event queue is
        // processed.
        QApplication::setActiveWindow(&f.window);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &f.window);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestTransferController)
#include "tst_transfercontroller.moc"
