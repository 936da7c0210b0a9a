// The View menu: its items, their stored values, what they change in the
// panes and the window, and the Find window; on the fake port and clock.
#include "app/scriptrunner.h"
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "display/ui/frmfind.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "temporarystore.h"
#include "tickingclock.h"
#include "transfer/sessionrecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

// The members are built in declaration order. port, clock, prompts and settings must therefore
// stand above app, and app above w. Moving them would hand TerminalApp objects not yet built.
struct Fixture
{
    explicit Fixture(SettingsStore &store) : settings(store) {}
    SettingsStore &settings;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    TerminalApp app{port, clock, prompts, settings, QDir::currentPath()};
    frmTerminal *w = app.window();

    QAction *item(const char *name) const { return w->menuItem(QLatin1String(name)); }
    // Runs pending events so queued port data and window changes reach the panes before a check.
    void deliver() { QCoreApplication::processEvents(); }
    frmFind *findWindow() const { return w->findChild<frmFind *>(QStringLiteral("frmFind")); }
};

// The program on the fake port and a ticking clock, recording, the port
// open; slot 1's PRESS command is "pwr" and sends PWR CR.
struct SendFixture
{
    // Members are destroyed in reverse order, so app goes before the port, clock and folder it
    // uses.
    QTemporaryDir dir;
    FakePort port;
    TickingClock clock;
    ScriptedPrompts prompts;
    SettingsStore &settings;
    std::unique_ptr<TerminalApp> app;
    qint64 startUs = 0;   // the clock time the recording started at

    explicit SendFixture(SettingsStore &store) : settings(store) {}
    // Each of the ten slots gets eight CRLF-ended lines in transmit.dat. Only slot 1 fills its
    // last four with the pwr command, and the others leave them empty. The app is then given this
    // folder, so its slot 1 is that command.
    bool start()
    {
        QFile commands(dir.filePath(QStringLiteral("transmit.dat")));
        // A false return becomes a test failure through QVERIFY(f.start()).
        if (!dir.isValid() || !commands.open(QIODevice::WriteOnly))
            return false;
        for (int s = 1; s <= 10; ++s) {
            commands.write("$\r\n~\r\n$\r\n~\r\n");
            commands.write(s == 1 ? "pwr\r\nPWR$0D\r\n\r\n\r\n" : "\r\n\r\n\r\n\r\n");
        }
        commands.close();
        app = std::make_unique<TerminalApp>(port, clock, prompts, settings, dir.path());
        app->startUp();
        // The clock stands still while the recording starts, so the
        // record's times are known on the clock's own scale.
        clock.ticking = false;
        // Read while the clock is stopped, so it equals the recording's zero point. A Tx entry's
        // us plus startUs then gives a clock time.
        startUs = clock.nowUs();
        app->record(dir.filePath(QStringLiteral("session.jsonl")));
        clock.ticking = true;
        app->window()->menuItem(QStringLiteral("mnuOpen"))->trigger();
        // True only if the menu's Open reached the fake port and the recorder is running.
        return port.portOpen() && app->recorder()->recording();
    }
};

// Indexed in the order of TimestampFormat's values: the tests cast an index with
// TimestampFormat(i) and expect item i checked.
const char *const timestampItems[] = {"mnuTimestampsOff", "mnuTimestampsTimeOfDay", "mnuTimestampsSinceConnect",
                                      "mnuTimestampsSincePrevious"};
// The index equals options().hexFrames. In menu order index 1 is 1.5, 2 is 3.5 and 3 is 10
// character times.
const char *const frameItems[] = {"mnuHexFramesOff", "mnuHexFrames15", "mnuHexFrames35", "mnuHexFrames10"};

// Keeps the menu's order, so comparing the result checks order as well.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList t;
    for (const QAction *a : actions)
        t << a->text();
    return t;
}

} // namespace

// init() runs before every test function, so each starts from an empty store and stored choices
// cannot leak between tests.
class TestViewMenu : public QObject
{
    Q_OBJECT
    std::unique_ptr<TemporaryStore> m_store;

    // Writes the value and flushes the store, so a Fixture built afterwards reads it at startUp.
    void store(const char *key, const QString &value)
    {
        m_store->store().setText(QLatin1String(key), value);
        QVERIFY(m_store->store().write());
    }
    QString stored(const char *key) { return m_store->store().text(QLatin1String(key)); }

private slots:
    void init() { m_store = std::make_unique<TemporaryStore>(); }

    // "&View" stands after Phone and before Help; its items in their order,
    // every choice off at first.
    void menuAndItems()
    {
        Fixture f(*m_store);
        f.app.startUp();
        const QList<QAction *> menus = f.w->menuBar()->actions();
        const QStringList titles = texts(menus);
        const qsizetype view = titles.indexOf(QStringLiteral("&View"));
        QVERIFY(view > titles.indexOf(QStringLiteral("Phone")));
        QVERIFY(view < titles.indexOf(QStringLiteral("Help")));
        // Help must be the last menu of the bar.
        QCOMPARE(titles.indexOf(QStringLiteral("Help")), titles.size() - 1);
        QMenu *menu = menus[view]->menu();
        // Timestamps and HEX Frames sit at indexes 2 and 3 as submenus, which the next two checks
        // open.
        QCOMPARE(texts(menu->actions()), QStringList({QStringLiteral("ANSI Colours"), QStringLiteral("UTF-8"), QStringLiteral("Timestamps"),
                                                      QStringLiteral("HEX Frames"), QStringLiteral("Find..."),
                                                      QStringLiteral("&Plot...")}));
        QCOMPARE(texts(menu->actions()[2]->menu()->actions()),
                 QStringList({QStringLiteral("Off"), QStringLiteral("Time of Day"), QStringLiteral("Since Connect"),
                              QStringLiteral("Since Previous Line")}));
        QCOMPARE(texts(menu->actions()[3]->menu()->actions()),
                 QStringList({QStringLiteral("Off"), QStringLiteral("1.5 Character Times"),
                              QStringLiteral("3.5 Character Times"), QStringLiteral("10 Character Times")}));
        QVERIFY(f.item("mnuAnsiColours")->isCheckable());
        QVERIFY(!f.item("mnuAnsiColours")->isChecked());
        QVERIFY(f.item("mnuUtf8")->isCheckable());
        QVERIFY(!f.item("mnuUtf8")->isChecked());
        QVERIFY(f.item("mnuTimestampsOff")->isChecked());
        QVERIFY(f.item("mnuHexFramesOff")->isChecked());
        QCOMPARE(f.item("mnuFind")->shortcut(), QKeySequence(Qt::Key_F3));
        // Previous is a window action with Shift+F3, not an item of the View menu.
        QCOMPARE(f.w->findChild<QAction *>(QStringLiteral("findPrevious"))->shortcut(),
                 QKeySequence(Qt::SHIFT | Qt::Key_F3));
        // Nothing is written until the user chooses.
        QVERIFY(!m_store->store().contains(QStringLiteral("Options/AnsiColours")));
        QVERIFY(!m_store->store().contains(QStringLiteral("Options/Utf8")));
        QVERIFY(!m_store->store().contains(QStringLiteral("Options/Timestamps")));
    }

    // Each switch stores "True" or "False" at once. UTF-8 must also reach both panes.
    void choicesAreStored()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuAnsiColours")->trigger();
        QVERIFY(f.app.options().ansiColours);
        QCOMPARE(stored("Options/AnsiColours"), QStringLiteral("True"));
        f.item("mnuAnsiColours")->trigger();
        QVERIFY(!f.app.options().ansiColours);
        QCOMPARE(stored("Options/AnsiColours"), QStringLiteral("False"));
        // UTF-8 also changes how both panes read their text.
        f.item("mnuUtf8")->trigger();
        QVERIFY(f.app.options().utf8);
        QCOMPARE(stored("Options/Utf8"), QStringLiteral("True"));
        QVERIFY(f.w->txtTerm()->pane().utf8());
        QVERIFY(f.w->txtTxData()->pane().utf8());
        f.item("mnuUtf8")->trigger();
        QVERIFY(!f.app.options().utf8);
        QCOMPARE(stored("Options/Utf8"), QStringLiteral("False"));
        QVERIFY(!f.w->txtTerm()->pane().utf8());
        QVERIFY(!f.w->txtTxData()->pane().utf8());

        const QString names[] = {QStringLiteral("Off"), QStringLiteral("TimeOfDay"), QStringLiteral("SinceConnect"),
                                 QStringLiteral("SincePreviousLine")};
        // The order 2, 3, 1, 0 moves every time from a different choice and ends back at Off. The
        // inner loop checks that exactly one item is checked.
        for (int i : {2, 3, 1, 0}) {
            f.item(timestampItems[i])->trigger();
            QCOMPARE(f.app.options().timestamps, TimestampFormat(i));
            QCOMPARE(stored("Options/Timestamps"), names[i]);
            for (int j = 0; j < 4; ++j)
                QCOMPARE(f.item(timestampItems[j])->isChecked(), i == j);
        }
        const QString gaps[] = {QStringLiteral("Off"), QStringLiteral("1.5"), QStringLiteral("3.5"),
                                QStringLiteral("10")};
        // The stored text is the gap as written in the menu, "Off" for none.
        for (int i : {2, 1, 3, 0}) {
            f.item(frameItems[i])->trigger();
            QCOMPARE(f.app.options().hexFrames, i);
            QCOMPARE(stored("Options/HexFrames"), gaps[i]);
            for (int j = 0; j < 4; ++j)
                QCOMPARE(f.item(frameItems[j])->isChecked(), i == j);
        }
    }

    // The "utf8 alone" row stores lower-case "true" and expects it on. The last row shows that any
    // text not recognised falls back to off and to the first item of each choice.
    void choicesRestoredAtStartUp_data()
    {
        QTest::addColumn<QString>("ansi");
        QTest::addColumn<QString>("utf8");
        QTest::addColumn<QString>("timestamps");
        QTest::addColumn<QString>("frames");
        QTest::addColumn<bool>("ansiOn");
        QTest::addColumn<bool>("utf8On");
        QTest::addColumn<int>("timestampChoice");
        QTest::addColumn<int>("frameChoice");
        QTest::newRow("all on") << "True" << "True" << "SincePreviousLine" << "3.5" << true << true << 3 << 2;
        QTest::newRow("time of day") << "False" << "False" << "TimeOfDay" << "10" << false << false << 1 << 3;
        QTest::newRow("utf8 alone") << "False" << "true" << "Off" << "Off" << false << true << 0 << 0;
        QTest::newRow("unreadable") << "maybe" << "perhaps" << "Sometimes" << "2.0" << false << false << 0 << 0;
    }
    // Restoring must reach the menu checks and the term pane, not only options().
    void choicesRestoredAtStartUp()
    {
        QFETCH(QString, ansi);
        QFETCH(QString, utf8);
        QFETCH(QString, timestamps);
        QFETCH(QString, frames);
        QFETCH(bool, ansiOn);
        QFETCH(bool, utf8On);
        QFETCH(int, timestampChoice);
        QFETCH(int, frameChoice);
        store("Options/AnsiColours", ansi);
        store("Options/Utf8", utf8);
        store("Options/Timestamps", timestamps);
        store("Options/HexFrames", frames);
        Fixture f(*m_store);
        f.app.startUp();
        QCOMPARE(f.app.options().ansiColours, ansiOn);
        QCOMPARE(f.item("mnuAnsiColours")->isChecked(), ansiOn);
        QCOMPARE(f.app.options().utf8, utf8On);
        QCOMPARE(f.item("mnuUtf8")->isChecked(), utf8On);
        QCOMPARE(f.w->txtTerm()->pane().utf8(), utf8On);
        QCOMPARE(f.app.options().timestamps, TimestampFormat(timestampChoice));
        QVERIFY(f.item(timestampItems[timestampChoice])->isChecked());
        QCOMPARE(f.w->txtTerm()->timestamps(), TimestampFormat(timestampChoice));
        QCOMPARE(f.app.options().hexFrames, frameChoice);
        QVERIFY(f.item(frameItems[frameChoice])->isChecked());
    }

    // The time column widens each pane and the window by its width; the
    // text keeps its columns; Off gives back the window as it was.
    void timeColumnWidensTheWindow()
    {
        Fixture f(*m_store);
        f.app.startUp();
        // The window is shown and events delivered so sizes are laid out before they are measured.
        f.w->show();
        f.deliver();
        const QSize before = f.w->size();
        const int leftColumns = f.w->txtTxData()->layout().columns();
        const int rightColumns = f.w->txtTerm()->layout().columns();
        f.item("mnuTimestampsTimeOfDay")->trigger();
        f.deliver();
        const int gutter = f.w->txtTerm()->timeColumnWidth();
        QVERIFY(gutter > 0);
        // Both panes gain the gutter, so the width grows by two gutters and the height stays the
        // same.
        QCOMPARE(f.w->size(), before + QSize(2 * gutter, 0));
        QCOMPARE(f.w->txtTxData()->layout().columns(), leftColumns);
        QCOMPARE(f.w->txtTerm()->layout().columns(), rightColumns);
        // The right pane starts exactly where the left one ends, with no gap or overlap.
        QCOMPARE(f.w->txtTerm()->x(), f.w->txtTxData()->x() + f.w->txtTxData()->width());
        f.item("mnuTimestampsSinceConnect")->trigger();
        f.deliver();
        // Changing from one time format to another does not widen the window a second time.
        QCOMPARE(f.w->size(), before + QSize(2 * gutter, 0));
        f.item("mnuTimestampsOff")->trigger();
        f.deliver();
        QCOMPARE(f.w->size(), before);
        QCOMPARE(f.w->txtTerm()->layout().columns(), rightColumns);
    }

    // Received bytes reach the pane read under ANSI Colours, stamped with
    // the clock's time.
    void receivedTextIsReadAndStamped()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuAnsiColours")->trigger();
        f.item("mnuOpen")->trigger();
        f.clock.advanceNs(1'234'567);
        const qint64 t = f.clock.nowUs();
        // The mode switches and SGR codes must all be removed from the text. SGR 01;32 makes
        // "user@host" bold in palette colour 2, and 00 resets it.
        f.port.receive("\x1b[?2004h\x1b[01;32muser@host\x1b[00m:~$ \x1b[?2004l");
        f.deliver();
        const PaneText &pane = f.w->txtTerm()->pane();
        QCOMPARE(pane.text(), QByteArray("user@host:~$ "));
        QCOMPARE(pane.styles().styleAt(pane.front()).foreground, TextColour::palette(2));
        QVERIFY(pane.styles().styleAt(pane.front()).bold);
        // Offset 9 is the ':' just past "user@host", after the reset, so it has the default
        // colour.
        QCOMPARE(pane.styles().styleAt(pane.front() + 9).foreground, TextColour());
        QCOMPARE(pane.times().lineTime(pane.front(), pane.end()), std::optional<qint64>(t));
    }

    // A send reads the clock once: the left pane's line and the record's
    // entry for the bytes show the same microsecond, for a typed key, a
    // command slot's Tx and a script's send.
    void sendsShareOneTimeWithTheRecord_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("shown");   // the left pane's line
        QTest::newRow("typed key") << "key" << QByteArray("a") << QByteArray("a");
        QTest::newRow("command slot") << "command" << QByteArray("PWR\r") << QByteArray("PWR\r\n");
        QTest::newRow("script") << "script" << QByteArray("ATI\r") << QByteArray("ATI\r\n");
    }
    void sendsShareOneTimeWithTheRecord()
    {
        QFETCH(QString, writer);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, shown);
        SendFixture f(*m_store);
        QVERIFY(f.start());
        frmTerminal *w = f.app->window();
        if (writer == QLatin1String("key")) {
            QTest::keyClick(w->txtTxData(), Qt::Key_A);
        } else if (writer == QLatin1String("command")) {
            auto *tx = w->findChild<QPushButton *>(QStringLiteral("CommandTX"));
            // Press and release of the Tx button send slot 1, whose text transmit.dat set in
            // start().
            QTest::mousePress(tx, Qt::LeftButton);
            QTest::mouseRelease(tx, Qt::LeftButton);
        } else {
            QFile script(f.dir.filePath(QStringLiteral("ati.lua")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("send('ATI\\r')\n");
            script.close();
            f.app->scripts()->run(script.fileName());
            // QTRY_VERIFY keeps running the event loop until the script has finished, since run()
            // returns before it ends.
            QTRY_VERIFY(!f.app->scripts()->running());
        }
        QCOMPARE(f.port.written(), sent);

        const SessionHistory &history = f.app->recorder()->history();
        const SessionEntry *tx = nullptr;
        // Keeps the last Tx entry of the record.
        for (qsizetype i = 0; i < history.size(); ++i) {
            if (history.at(i).kind == SessionEntry::Kind::Tx)
                tx = &history.at(i);
        }
        QVERIFY(tx);
        QCOMPARE(tx->bytes, sent);
        const PaneText &left = w->txtTxData()->pane();
        QCOMPARE(left.text(), shown);
        // The pane's time must equal the record's time on the clock's own scale. Matching to the
        // microsecond on a ticking clock ties both to one reading.
        QCOMPARE(left.times().lineTime(left.front(), left.end()), std::optional<qint64>(f.startUs + tx->us));
    }

    // Since Connect counts from the port's opening; Copy takes the times
    // that show, and none while the column is off.
    void copyWithTimes()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuTimestampsSinceConnect")->trigger();
        // The port opens at the fake clock's current time, so Since Connect counts from there.
        f.item("mnuOpen")->trigger();
        QVERIFY(f.port.portOpen());
        // The 1500 here shows as 1.500 s, and the 750'400'000 ns below adds 0.7504 s. The second
        // line is thus 2.2504 s after connect, shown to the millisecond as 02.250.
        f.clock.advance(1500);
        f.port.receive("OK\r\n");
        f.deliver();
        f.clock.advanceNs(750'400'000);
        f.port.receive("ERROR\r\n");
        f.deliver();
        PaneEdit *term = f.w->txtTerm();
        term->selectAll();
        QCOMPARE(term->selectedText(), QStringLiteral("00:00:01.500 OK\n00:00:02.250 ERROR\n"));
        f.item("mnuTimestampsSincePrevious")->trigger();
        // The selection made once follows each format change. The first line has no previous line,
        // so it shows zero, and the second shows the 0.750 gap.
        QCOMPARE(term->selectedText(), QStringLiteral("00:00:00.000 OK\n00:00:00.750 ERROR\n"));
        f.item("mnuTimestampsOff")->trigger();
        QCOMPARE(term->selectedText(), QStringLiteral("OK\nERROR\n"));
    }

    // bash on a pty, its prompt coloured, read with ANSI Colours on: the
    // pane shows the prompt and the listing clean and in their colours. The
    // picture of the window is kept where VELMORA_SHOT_DIR says, if set.
    void bashPromptOnAPty()
    {
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // \[ and \] mark the colour codes as taking no width. The prompt is green user@host and a
        // blue "~", and the "~" is literal text, not the working folder.
        env.insert(QStringLiteral("PS1"), QStringLiteral("\\[\\e[01;32m\\]user@host\\[\\e[00m\\]:\\[\\e[01;34m\\]~\\[\\e[00m\\]> "));
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        bash.setProcessEnvironment(env);
        bash.setProgram(QStringLiteral("socat"));
        bash.setArguments({QStringLiteral("-"), QStringLiteral("EXEC:bash --norc --noprofile -i,pty,stderr,setsid,sigint,sane")});
        bash.start();
        QVERIFY(bash.waitForStarted());
        QByteArray out;
        // Waits up to 100 times 100 ms, gathering all output in out, and reports whether the
        // marker has come.
        const auto readUntil = [&](const QByteArray &marker) {
            for (int i = 0; i < 100 && !out.contains(marker); ++i) {
                bash.waitForReadyRead(100);
                out += bash.readAllStandardOutput();
            }
            return out.contains(marker);
        };
        // On failure prints what did come, in hex.
        QVERIFY2(readUntil("> "), out.toHex(' ').constData());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // The empty quotes keep the pty's echo of the typed line, which reads fin''ished, from
        // matching the "finished" marker. Only bash's own output of the word matches it.
        bash.write("cd " + dir.path().toUtf8() + " && ls --color=always; echo fin''ished\r");
        QVERIFY(readUntil("\r\nfinished\r\n"));
        QVERIFY(readUntil("> "));
        bash.write("exit\r");
        bash.closeWriteChannel();
        QVERIFY(bash.waitForFinished(5000));
        // The prompt's colour code must be in the raw capture, or the pane checks below prove
        // nothing.
        QVERIFY(out.contains("\x1b[01;32m"));

        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuAnsiColours")->trigger();
        f.item("mnuTimestampsTimeOfDay")->trigger();
        f.item("mnuOpen")->trigger();
        // The whole capture is delivered in one go.
        f.port.receive(out);
        f.deliver();
        PaneEdit *term = f.w->txtTerm();
        const QByteArray shown = term->pane().text();
        QVERIFY2(!shown.contains('\x1b'), shown.constData());
        QVERIFY(!shown.contains("[?2004"));
        QVERIFY2(shown.contains("user@host:~> "), shown.constData());
        QVERIFY(shown.contains("folder"));
        const PaneText &pane = term->pane();
        // Indexes into the text are offsets from pane.front(), while styleAt takes pane positions.
        const qint64 at = pane.front() + shown.indexOf("user@host");
        QCOMPARE(pane.styles().styleAt(at).foreground, TextColour::palette(2));
        // The listed folder's colour from ls must show as palette colour 4.
        QCOMPARE(pane.styles().styleAt(pane.front() + shown.indexOf("folder")).foreground, TextColour::palette(4));

        f.w->show();
        f.deliver();
        // Flushes pending text so the grab shows what the pane holds.
        term->flush();
        const QImage picture = f.w->grab().toImage();
        const QImage pane2 = term->grab().toImage();
        if (const QString shots = qEnvironmentVariable("VELMORA_SHOT_DIR"); !shots.isEmpty())
            QVERIFY(picture.save(QDir(shots).filePath(QStringLiteral("bash-prompt.png"))));
        // The prompt's green and the folder's blue are on the screen.
        int green = 0;
        int blue = 0;
        // Counts pixels of the pane, not the whole window, where one channel is above 150 and both
        // others below 90. It needs more than 20 green and 10 blue.
        for (int y = 0; y < pane2.height(); ++y) {
            for (int x = 0; x < pane2.width(); ++x) {
                const QColor c = pane2.pixelColor(x, y);
                green += c.green() > 150 && c.red() < 90 && c.blue() < 90;
                blue += c.blue() > 150 && c.red() < 90 && c.green() < 90;
            }
        }
        QVERIFY(green > 20);
        QVERIFY(blue > 10);
    }

    // F3 opens the Find window; next and previous go round the hits and say
    // where the hit stands among them.
    void findNextAndPrevious()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        // The offsets in the text are OK 0–1, ERROR 4–8, OK 11–12 and ok 15–16. The caret lands at
        // a hit's end: 2, 13, then 17.
        f.port.receive("OK\r\nERROR\r\nOK\r\nok\r\n");
        f.deliver();
        PaneEdit *term = f.w->txtTerm();
        term->setCaretPosition(0);
        // The first F3 only opens the window. The later ones search with the pattern set.
        f.item("mnuFind")->trigger();
        frmFind *find = f.findWindow();
        QVERIFY(find);
        QVERIFY(find->isVisible());
        QVERIFY(!find->isModal());
        find->patternEdit()->setText(QStringLiteral("ok"));
        const qint64 front = term->pane().front();
        const auto selected = [&] { return term->selectedBytes(); };

        f.item("mnuFind")->trigger();
        // Completes the search before the checks. Without the case box, "ok" also matches both
        // "OK", which gives three hits.
        find->finishSearch();
        QCOMPARE(selected(), QByteArray("OK"));
        QCOMPARE(term->caretPosition(), 2);
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("1 of 3"));
        f.item("mnuFind")->trigger();
        find->finishSearch();
        QCOMPARE(term->caretPosition(), 13);
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("2 of 3"));
        f.item("mnuFind")->trigger();
        find->finishSearch();
        QCOMPARE(selected(), QByteArray("ok"));
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("3 of 3"));
        // Back from the third hit to the second.
        f.w->findChild<QAction *>(QStringLiteral("findPrevious"))->trigger();
        find->finishSearch();
        // Going back also leaves the caret at the end of the hit, 13.
        QCOMPARE(term->caretPosition(), 13);
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("2 of 3"));

        // Case-sensitive, only the last one; a pattern not there says so.
        find->caseBox()->setChecked(true);
        f.item("mnuFind")->trigger();
        find->finishSearch();
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("1 of 1"));
        QCOMPARE(term->caretPosition(), 17);
        find->patternEdit()->setText(QStringLiteral("NO CARRIER"));
        f.item("mnuFind")->trigger();
        find->finishSearch();
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("Not found"));
        // Searching must not drop or move the pane's text.
        QCOMPARE(term->pane().front(), front);
    }

    // A bad regular expression says what is wrong; in HEX, byte values find
    // the tokens, across the pane's line breaks.
    void regexAndBytes()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        f.port.receive("AB\r\nCD\r\n");
        f.deliver();
        f.item("mnuFind")->trigger();
        frmFind *find = f.findWindow();
        find->regexBox()->setChecked(true);
        // An unbalanced bracket must give a message and leave no query set.
        find->patternEdit()->setText(QStringLiteral("(B"));
        f.item("mnuFind")->trigger();
        QVERIFY(!find->statusLabel()->text().isEmpty());
        QVERIFY(!find->search().hasQuery());
        // The escapes match the CRLF between the two lines, so a hit may span a line break.
        find->patternEdit()->setText(QStringLiteral("B\\r\\nC"));
        f.w->txtTerm()->setCaretPosition(0);
        f.item("mnuFind")->trigger();
        find->finishSearch();
        QCOMPARE(f.w->txtTerm()->selectedBytes(), QByteArray("B\r\nC"));

        find->bytesBox()->setChecked(true);
        // Choosing byte search unticks the regular-expression box, so the two are never on
        // together.
        QVERIFY(!find->regexBox()->isChecked());
        // Space-separated hex tokens, one per byte, matched against the received bytes, line break
        // included.
        find->patternEdit()->setText(QStringLiteral("0D 0A 43"));
        f.w->txtTerm()->setCaretPosition(0);
        f.item("mnuFind")->trigger();
        find->finishSearch();
        QCOMPARE(f.w->txtTerm()->selectedBytes(), QByteArray("\r\nC"));
        QCOMPARE(find->statusLabel()->text(), QStringLiteral("1 of 1"));
    }
};

// A full QApplication is used because these tests build, show and grab widgets.
QTEST_MAIN(TestViewMenu)
#include "tst_viewmenu.moc"
