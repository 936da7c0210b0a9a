// The Script menu of the whole program, its serial port on the Python test
// device: a script run from the menu logs in while the panes show the
// dialogue, Stop ends a script in a sleep and in a loop that never waits,
// an error is one message with its line, typing during a script keeps its
// own source in the record, and the menu keeps the five latest scripts.
#include "app/scriptrunner.h"
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "fakedevice.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "serial/serialport.h"
#include "temporarystore.h"
#include "transfer/sessionrecorder.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Owns the whole program under test: its temporary directory, fake clock, scripted wait box and
// prompts, the real serial port and the app. app is declared after port, so it is destroyed first
// and never outlives the port it was given.
struct Program
{
    QTemporaryDir dir;
    FakeClock clock;
    ScriptedWaitBox waitBox;
    ScriptedPrompts prompts;
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<TerminalApp> app;

    // Starts the program with Com1 on device (when given), the port closed.
    bool start(SettingsStore &store, const QString &device = QString())
    {
        // An invalid temporary directory fails the start before any store, port or app is touched.
        if (!dir.isValid())
            return false;
        // With no device, Com1 is left unset in the store, which the tests that run scripts with
        // no port use.
        if (!device.isEmpty()) {
            store.setText(QStringLiteral("Ports/Com1"), device);
            // A failed write stops the start before the port or app is made.
            if (!store.write())
                return false;
        }
        // The port is made from the store, so the Com1 entry written above applies to it.
        port = createSerialComm(clock, waitBox, store);
        app = std::make_unique<TerminalApp>(*port, clock, prompts, store, dir.path());
        // The port stays closed after startUp; tests that need it trigger mnuOpen themselves.
        app->startUp();
        return true;
    }
    QAction *item(const QString &name) const { return app->window()->menuItem(name); }
    QLabel *panel() const { return app->window()->statusPanel(QStringLiteral("Script")); }
    ScriptRunner &scripts() const { return *app->scripts(); }
    QString script(const QString &name, const QByteArray &text) const
    {
        // An open failure or a short write gives an empty path, which runFromMenu would then hand
        // to the dialog.
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return QString();
        return f.fileName();
    }
    // Runs the script through Run Script... and its file dialog.
    void runFromMenu(const QString &path)
    {
        // The path has to be queued before the trigger, since the menu item's file dialog takes
        // its answer from prompts.files.
        prompts.files << path;
        item(QStringLiteral("mnuRunScript"))->trigger();
    }
    // The panel and the items while a script runs.
    bool showsRunning() const
    {
        // isVisibleTo(window) asks whether the panel would show once the window is shown, so the
        // check holds even though the window is never shown on screen.
        return panel()->isVisibleTo(app->window()) && item(QStringLiteral("mnuStopScript"))->isEnabled()
               && !item(QStringLiteral("mnuRunScript"))->isEnabled();
    }
    bool showsIdle() const
    {
        // Each of the three conditions is the opposite of the one in showsRunning.
        return !panel()->isVisibleTo(app->window()) && !item(QStringLiteral("mnuStopScript"))->isEnabled()
               && item(QStringLiteral("mnuRunScript"))->isEnabled();
    }
    QString status() const { return app->window()->statusPanel(QStringLiteral("Status"))->text(); }
};

// Looks at slots 1 to 5 and skips any that is missing or hidden, so the list holds only the filled
// slots in menu order, and is empty when none are filled.
QStringList recentTexts(const Program &p)
{
    QStringList out;
    for (int i = 1; i <= 5; ++i) {
        QAction *a = p.item(QStringLiteral("mnuRecentScript%1").arg(i));
        if (a && a->isVisible())
            out << a->text();
    }
    return out;
}

} // namespace

class TestScriptMenu : public QObject
{
    Q_OBJECT
private slots:
    void theMenuStandsBeforeHelp()
    {
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store));
        QStringList titles;
        for (QAction *a : p.app->window()->menuBar()->actions())
            titles << a->text();
        // mid() takes the last two titles: Script must be the next-to-last menu and Help the last.
        QCOMPARE(titles.mid(titles.size() - 2), QStringList({"&Script", "Help"}));
        auto *menu = p.app->window()->findChild<QMenu *>(QStringLiteral("mnuScript"));
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items[0]->text(), QStringLiteral("Run Script..."));
        QCOMPARE(items[1]->text(), QStringLiteral("Stop Script"));
        QVERIFY(items[2]->isSeparator());
        // A fresh store has no recent scripts, so no recent slot is visible.
        QVERIFY(p.showsIdle());
        QCOMPARE(recentTexts(p), QStringList());
    }

    void runFromTheMenuLogsIn()
    {
        FakeDevice device;
        QVERIFY(device.isReady());
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store, device.devicePath()));
        p.item(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(p.port->portOpen());

        p.runFromMenu(QStringLiteral(VELMORA_DIALOGUE_DIR "/login.lua"));
        QCOMPARE(p.prompts.asked.size(), 1);
        // The prompt's title holds the file dialog's filter, in pipe-separated pairs of label and
        // pattern.
        QCOMPARE(p.prompts.asked[0].title, QStringLiteral("Lua Scripts (*.lua)|*.lua|All Files (*.*)|*.*"));
        QVERIFY(p.scripts().running());
        QVERIFY(p.showsRunning());
        // Something follows the colon after the file name while the script runs.
        QVERIFY2(p.panel()->text().startsWith(QStringLiteral("Script: login.lua:")), qPrintable(p.panel()->text()));
        // The login dialogue runs against the real device, so up to 20 s are allowed for it to
        // end.
        QTRY_VERIFY_WITH_TIMEOUT(!p.scripts().running(), 20000);
        QVERIFY(p.showsIdle());
        // The left pane shows what the script sent, the right one the device.
        // (The left pane's blank lines keep it level with the right one.)
        QCOMPARE(p.app->window()->txtTxData()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({"admin", "secret", "status", "logout"}));
        QVERIFY(p.app->window()->txtTerm()->toPlainText().contains(QStringLiteral("TEMP 41.5 C")));
        // QTRY_COMPARE, since the status text may change after running() turns false.
        QTRY_COMPARE(p.status(), QStringLiteral("Status: Script login.lua passed"));
        QCOMPARE(p.prompts.messages().size(), 0);
        // The entry carries an "&1 " accelerator before the file's name.
        QCOMPARE(recentTexts(p), QStringList({"&1 login.lua"}));
    }

    void typingDuringAScriptKeepsItsSource()
    {
        FakeDevice device;
        QVERIFY(device.isReady());
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store, device.devicePath()));
        // Recording starts before the port opens, so every byte sent afterwards is in the history.
        p.app->record(p.dir.filePath(QStringLiteral("session.jsonl")));
        p.item(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(p.port->portOpen());
        p.runFromMenu(p.script(QStringLiteral("wait.lua"), "-- sends, then waits\nsend('S')\nsleep(1000)\n"));
        QVERIFY(p.scripts().running());
        // The key is typed while the script sleeps, so its byte goes out after the script's "S".
        QTest::keyClicks(p.app->window()->txtTxData(), QStringLiteral("k"));
        p.item(QStringLiteral("mnuStopScript"))->trigger();
        // Stop takes effect at once; running() is false straight after the trigger.
        QVERIFY(!p.scripts().running());

        QList<SendCause> causes;
        QByteArray bytes;
        const SessionHistory &h = p.app->recorder()->history();
        // Collects the Tx entries in history order, together with what caused each one.
        for (qsizetype i = 0; i < h.size(); ++i) {
            if (h.at(i).kind == SessionEntry::Kind::Tx) {
                causes << h.at(i).cause;
                bytes += h.at(i).bytes;
            }
        }
        QCOMPARE(bytes, QByteArray("Sk"));
        QCOMPARE(causes.size(), 2);
        QCOMPARE(int(causes[0].source), int(SendSource::Script));
        // The line of the send is counted from 1 and includes the comment line above it.
        QCOMPARE(causes[0].line, 2);
        QCOMPARE(causes[0].file, p.dir.filePath(QStringLiteral("wait.lua")));
        QCOMPARE(int(causes[1].source), int(SendSource::Key));
    }

    void stopEndsTheScript_data()
    {
        QTest::addColumn<QByteArray>("text");
        // One row sleeps, one spins a Lua loop that never waits, and one spins on a C function;
        // Stop must end each of them.
        QTest::newRow("in a sleep") << QByteArray("note('going to sleep')\nsleep(3600)\n");
        QTest::newRow("in a loop that never waits") << QByteArray("local n = 0\nwhile true do\n  n = n + 1\nend\n");
        QTest::newRow("in a loop of a C function") << QByteArray("while true do\n  string.rep('x', 100)\nend\n");
    }
    void stopEndsTheScript()
    {
        QFETCH(QByteArray, text);
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store));
        p.runFromMenu(p.script(QStringLiteral("long.lua"), text));
        QVERIFY(p.scripts().running());
        QVERIFY(p.showsRunning());
        QVERIFY2(p.panel()->text().startsWith(QStringLiteral("Script: long.lua")), qPrintable(p.panel()->text()));
        // The window answers while the script runs: a timer of the event
        // loop fires, and the script is still there.
        bool answered = false;
        // If the script held up the event loop, this 50 ms timer would never fire and the check
        // would fail after 5 s.
        QTimer::singleShot(50, [&answered] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
        QVERIFY(p.scripts().running());
        p.item(QStringLiteral("mnuStopScript"))->trigger();
        QVERIFY(!p.scripts().running());
        QVERIFY(p.showsIdle());
        // A stopped script is reported in the status panel, and no message box appears.
        QTRY_COMPARE(p.status(), QStringLiteral("Status: Script long.lua stopped"));
        QCOMPARE(p.prompts.messages().size(), 0);
    }

    void anErrorIsOneMessageWithItsLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << QByteArray("sleep(0)\nlocal = 3\n") << QStringLiteral("bad.lua:2: ");
        QTest::newRow("run time") << QByteArray("sleep(0)\nlocal t\nt.x = 1\n")
                                  << QStringLiteral("bad.lua:3: attempt to index a nil value");
        QTest::newRow("error()") << QByteArray("\n\n\n\nerror('broken relay')\n")
                                 << QStringLiteral("bad.lua:5: broken relay");
        QTest::newRow("send on a closed port") << QByteArray("send('x')\n") << QStringLiteral("bad.lua:1: ");
    }
    void anErrorIsOneMessageWithItsLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store));
        p.runFromMenu(p.script(QStringLiteral("bad.lua"), text));
        QTRY_VERIFY_WITH_TIMEOUT(!p.scripts().running(), 5000);
        // The message may come after the script has ended, so the test waits for it.
        QTRY_COMPARE(p.prompts.messages().size(), 1);
        const ScriptedPrompts::Question q = p.prompts.messages().at(0);
        QVERIFY2(q.text.startsWith(message), qPrintable(q.text));
        QCOMPARE(int(q.icon), int(Prompts::Icon::Error));
        QVERIFY(p.showsIdle());
        // Nothing more comes later.
        QCoreApplication::processEvents();
        QCOMPARE(p.prompts.messages().size(), 1);
    }

    void aMissingFileIsOneMessage()
    {
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store));
        const QString path = p.dir.filePath(QStringLiteral("gone.lua"));
        p.runFromMenu(path);
        // A missing file never starts a script, and the message names the full path.
        QVERIFY(!p.scripts().running());
        QTRY_COMPARE(p.prompts.messages().size(), 1);
        QVERIFY2(p.prompts.messages().at(0).text.contains(path), qPrintable(p.prompts.messages().at(0).text));
        QVERIFY(p.showsIdle());
    }

    void aLostPortIsOneMessage()
    {
        FakeDevice device;
        QVERIFY(device.isReady());
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store, device.devicePath()));
        p.item(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(p.port->portOpen());
        // expect with math.huge never times out by itself, so only losing the port can end this
        // script.
        p.runFromMenu(p.script(QStringLiteral("wait.lua"), "send('\\r')\nexpect('never', math.huge)\n"));
        QVERIFY(p.scripts().running());
        // Stopping the device takes the port away while the script waits.
        device.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!p.scripts().running(), 10000);
        QVERIFY(p.showsIdle());
        QTRY_COMPARE(p.prompts.messages().size(), 1);
        // The port's own message, not the script's.
        QVERIFY2(!p.prompts.messages().at(0).text.contains(QStringLiteral("wait.lua")),
                 qPrintable(p.prompts.messages().at(0).text));
        // The lost port gives one message in all; this pass of events would deliver a second.
        QCoreApplication::processEvents();
        QCOMPARE(p.prompts.messages().size(), 1);
    }

    void aFailIsReported()
    {
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store));
        p.runFromMenu(p.script(QStringLiteral("check.lua"), "fail('no answer')\n"));
        QTRY_COMPARE(p.prompts.messages().size(), 1);
        // A fail() call gives one message, "Script <name> failed: " followed by the reason given.
        QCOMPARE(p.prompts.messages().at(0).text, QStringLiteral("Script check.lua failed: no answer"));
    }

    void cancellingTheDialogRunsNothing()
    {
        TemporaryStore store;
        Program p;
        QVERIFY(p.start(store));
        // std::nullopt answers the file dialog as if it were cancelled.
        p.prompts.files << std::nullopt;
        p.item(QStringLiteral("mnuRunScript"))->trigger();
        QVERIFY(!p.scripts().running());
        QCOMPARE(recentTexts(p), QStringList());
        QCOMPARE(p.prompts.messages().size(), 0);
    }

    void theRecentListKeepsTheFiveLatest()
    {
        TemporaryStore store;
        QStringList paths;
        {
            Program p;
            QVERIFY(p.start(store));
            // Six scripts run one after another, each finishing before the next starts; with five
            // slots, a.lua is the one dropped.
            for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
                paths << p.script(QLatin1String(name) + QStringLiteral(".lua"), "pass()\n");
                p.runFromMenu(paths.last());
                QTRY_VERIFY(!p.scripts().running());
            }
            QCOMPARE(recentTexts(p), QStringList({"&1 f.lua", "&2 e.lua", "&3 d.lua", "&4 c.lua", "&5 b.lua"}));
            // Running one of them moves it to the top, once.
            p.item(QStringLiteral("mnuRecentScript3"))->trigger();
            QTRY_VERIFY(!p.scripts().running());
            QCOMPARE(recentTexts(p), QStringList({"&1 d.lua", "&2 f.lua", "&3 e.lua", "&4 c.lua", "&5 b.lua"}));
            // The tooltip shows the full path; paths[3] is d.lua and paths[1] is b.lua.
            QCOMPARE(p.item(QStringLiteral("mnuRecentScript1"))->toolTip(), paths[3]);
            QCOMPARE(store.store().text(QStringLiteral("Scripts/Recent1")), paths[3]);
            QCOMPARE(store.store().text(QStringLiteral("Scripts/Recent5")), paths[1]);
            QCOMPARE(p.prompts.messages().size(), 0);
            // The app is destroyed here, before the second Program starts from the same store.
            p.app.reset();
        }
        // The next start reads them back from the store.
        Program again;
        // A new Program on the same store shows the same five entries in the same order.
        QVERIFY(again.start(store));
        QCOMPARE(recentTexts(again), QStringList({"&1 d.lua", "&2 f.lua", "&3 e.lua", "&4 c.lua", "&5 b.lua"}));
    }
};

QTEST_MAIN(TestScriptMenu)
#include "tst_scriptmenu.moc"
