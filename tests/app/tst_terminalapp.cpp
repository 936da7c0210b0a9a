// The main window's lifecycle, port connection and line events, run on the
// fake port, the fake clock and scripted prompts.
#include "app/ui/clickableimage.h"
#include "app/ui/connectioncontroller.h"
#include "app/reconnector.h"
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "app/terminationsignals.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "ptypair.h"
#include "readfile.h"
#include "scriptedwaitbox.h"
#include "scriptedprompts.h"
#include "serial/boundedwait.h"
#include "serial/mappedserialport.h"
#include "temporarystore.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

// The program on a settings store of the test's own; the command file is
// read from the current directory.
struct Fixture
{
    // The store is held by reference and must outlive the fixture; the case that restarts the
    // program builds a second fixture on a store reopened from the same file.
    explicit Fixture(SettingsStore &store) : settings(store) {}
    SettingsStore &settings;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    // Members are built in declaration order, so port, clock, prompts and settings exist before
    // app takes them; the command file folder is the current directory set in initTestCase.
    TerminalApp app{port, clock, prompts, settings, QDir::currentPath()};
    // w is taken from app, so it must stay declared after app.
    frmTerminal *w = app.window();

    // Menu items, toolbar buttons and status panels are looked up through the window by name or
    // key.
    QAction *item(const char *name) const { return w->menuItem(QLatin1String(name)); }
    QAction *button(const char *key) const { return w->toolbarButton(QLatin1String(key)); }
    QString panel(const char *key) const { return w->statusPanel(QLatin1String(key))->text(); }
    // Lets queued signals from the fake port reach the program before the checks that follow.
    void deliver() { QCoreApplication::processEvents(); }
};

using Q = ScriptedPrompts::Question;

// The lock file a serial program leaves while it holds the device.
QStringList lockFiles(const QString &device)
{
    // mid(5) drops a leading "/dev/", so "/dev/pts/3" gives "pts/3", and the slash becomes "_",
    // giving "LCK..pts_3".
    QString name = device.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    // Each of these lock folders is looked in and every lock found is returned, so the case does
    // not need to know which folder the program uses.
    for (const char *folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
        const QString path = QDir(QLatin1String(folder)).filePath(QStringLiteral("LCK..") + name);
        if (QFile::exists(path))
            found << path;
    }
    return found;
}

} // namespace

class TestTerminalApp : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Rebuilt in init for every case; the unique_ptr lets the old store go when the next one is
    // made.
    std::unique_ptr<TemporaryStore> m_store;

    // The store as the user's settings file stands, written before a start.
    void store(const char *key, const QString &value)
    {
        // The value is written out at once, so a program started afterwards reads it as a saved
        // setting.
        m_store->store().setText(QLatin1String(key), value);
        QVERIFY(m_store->store().write());
    }
    // Reads from the test's own store object, so it shows what the program stored through it.
    QString stored(const char *key) { return m_store->store().text(QLatin1String(key)); }

private slots:
    // Every case starts with an empty settings store.
    void init() { m_store = std::make_unique<TemporaryStore>(); }

    // The command file is read from the current directory.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The whole run works in the temporary folder, where the program looks for its command
        // file.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QFile file(QStringLiteral("transmit.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Ten slots are written, each with press and release commands "P<n>" and "R<n>"; start-up
        // is expected to show slot 1's P1 and R1.
        for (int slot = 1; slot <= 10; ++slot)
            file.write("$\r\n~\r\n$\r\n~\r\nP" + QByteArray::number(slot) + "\r\n\r\nR" + QByteArray::number(slot) + "\r\n\r\n");
    }

    void startUpWithoutACommandFileSaysSoInTheStatusBar()
    {
        // The command file is moved aside for this case only and put back right after start-up, so
        // later cases find it again.
        QVERIFY(QFile::rename(QStringLiteral("transmit.dat"), QStringLiteral("kept.dat")));
        Fixture f(*m_store);
        f.app.startUp();
        QVERIFY(QFile::rename(QStringLiteral("kept.dat"), QStringLiteral("transmit.dat")));
        // The status panel names the full path of the file that was looked for.
        QVERIFY2(f.panel("Status").contains(QStringLiteral("not found")), qPrintable(f.panel("Status")));
        QVERIFY(f.panel("Status").contains(QDir(m_dir.path()).absoluteFilePath(QStringLiteral("transmit.dat"))));
        // A missing command file is told in the status bar alone, with no box.
        QVERIFY(f.prompts.asked.isEmpty());
    }

    void startUpShowsTheSplashThenTheClosedWindow()
    {
        Fixture f(*m_store);
        // DTR and break are turned on first, so that start-up is seen to turn them off.
        QVERIFY(f.port.setDtrEnable(true));
        QVERIFY(f.port.setBreak(true));
        const qint64 t0 = f.clock.nowMs();
        f.app.startUp();
        QVERIFY(!f.clock.waits.isEmpty());
        // The first recorded wait is the splash, from the start time to three seconds later on the
        // fake clock, so no real time passes.
        QCOMPARE(f.clock.waits.first(), qMakePair(t0, t0 + 3000));
        QVERIFY(!f.app.splash()->isVisible());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Velmora II"));
        QVERIFY(!f.port.dtrEnable());
        QVERIFY(!f.port.breakState());
        QVERIFY(!f.port.nullDiscard());
        // Start-up leaves the port closed, with input mode 1 and null discard off.
        QCOMPARE(f.port.inputMode(), 1);
        QVERIFY(!f.port.portOpen());
        QVERIFY(!f.w->connectedPictureInFront());
        QCOMPARE(f.panel("Status"), QStringLiteral("Status:"));
        QCOMPARE(f.panel("Settings"), QStringLiteral("Settings:"));
        // The connect time panel stays empty until a port has been open for a tick.
        QCOMPARE(f.panel("ConnectTime"), QString());
        QCOMPARE(f.w->findChild<QLineEdit *>(QStringLiteral("txtPressCmd"))->text(), QStringLiteral("P1"));
        QCOMPARE(f.w->findChild<QLineEdit *>(QStringLiteral("txtRELEASECMD"))->text(), QStringLiteral("R1"));
        QVERIFY(f.prompts.asked.isEmpty());
    }

    // The stored port settings are the start-up's last step.
    void startUpRestoresTheStoredPortSettings()
    {
        // Port entries are read under "Properties/"; this case writes three of them.
        store("Properties/Settings", QStringLiteral("19200,e,7,1"));
        store("Properties/CommPort", QStringLiteral("16"));
        store("Properties/Echo", QStringLiteral("True"));
        Fixture f(*m_store);
        f.app.startUp();
        // The stored settings reach the port as written, yet the Settings panel shows nothing
        // until the port opens.
        QCOMPARE(f.port.settings(), QStringLiteral("19200,e,7,1"));
        QCOMPARE(f.port.commPort(), 16);
        QVERIFY(f.app.options().echoEnabled);
        QVERIFY(!f.port.portOpen());
        QCOMPARE(f.panel("Settings"), QStringLiteral("Settings:"));
    }

    // "Level Panes" is restored on its own before the port settings, so a
    // stored Settings value the port refuses does not keep it from being read.
    void levelPanesRestoredAtStartUp_data()
    {
        // An empty value in this column means no entry is written at all.
        QTest::addColumn<QString>("stored");     // empty: no entry
        QTest::addColumn<bool>("settingsRefused");
        QTest::addColumn<bool>("checked");
        // With no entry the item is checked, so Level Panes is on by default.
        QTest::newRow("absent") << "" << false << true;
        QTest::newRow("False") << "False" << false << false;
        QTest::newRow("True") << "True" << false << true;
        // "fast" is a Settings value the port refuses; the refusal shows one message, and the
        // Level Panes value read before it still holds.
        QTest::newRow("False, Settings refused") << "False" << true << false;
        QTest::newRow("absent, Settings refused") << "" << true << true;
    }
    void levelPanesRestoredAtStartUp()
    {
        QFETCH(QString, stored);
        QFETCH(bool, settingsRefused);
        QFETCH(bool, checked);
        if (!stored.isEmpty())
            store("Options/LevelPanes", stored);
        if (settingsRefused)
            store("Properties/Settings", QStringLiteral("fast"));
        Fixture f(*m_store);
        f.app.startUp();
        QCOMPARE(f.item("mnuLevelPanes")->isChecked(), checked);
        QCOMPARE(f.app.options().levelPanes, checked);
        // Only the refused Settings raises a message; the other rows have none.
        QCOMPARE(f.prompts.messages().size(), settingsRefused ? 1 : 0);
    }

    // The item sits last in the RS232 menu, after a separator of its own;
    // each click is kept in the store at once.
    void levelPanesToggleIsStored()
    {
        Fixture f(*m_store);
        f.app.startUp();
        const QList<QAction *> items = f.w->findChild<QMenu *>(QStringLiteral("mnuRS232"))->actions();
        // The item must be the menu's last action, with a separator directly before it.
        QCOMPARE(items.last(), f.item("mnuLevelPanes"));
        QVERIFY(items[items.size() - 2]->isSeparator());
        QCOMPARE(f.item("mnuLevelPanes")->text(), QStringLiteral("Level Panes"));
        QVERIFY(f.item("mnuLevelPanes")->isCheckable());

        // Start-up left the item checked, so the first trigger turns it off and stores "False" at
        // once; the second turns it back on.
        f.item("mnuLevelPanes")->trigger();
        QVERIFY(!f.app.options().levelPanes);
        // Boolean options are stored as the text "True" or "False".
        QCOMPARE(stored("Options/LevelPanes"), QStringLiteral("False"));
        f.item("mnuLevelPanes")->trigger();
        QVERIFY(f.app.options().levelPanes);
        QCOMPARE(stored("Options/LevelPanes"), QStringLiteral("True"));
        // The port's four entries are left alone.
        QVERIFY(!m_store->store().contains(QStringLiteral("Properties/Settings")));
    }

    void initialStatesOfMenusAndToolbar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        for (const char *n : {"mnuClrDisplay", "mnuCmdEdit", "mnuOpenLog", "mnuFileExit", "mnuOpen", "mnuProperties",
                              "mnuInputLen", "mnuRThreshold", "mnuSThreshold", "mnuParRep", "mnuDTREnable", "mnuAppend",
                              "mnuLineFeeds", "mnubreakFrame", "mnuNullDiscard", "mnuHCD", "mnuHCTS", "mnuHDSR",
                              "mnuDial", "mnuAbout", "mnuHelpFile", "mnuUserGuide", "OpenLogFile", "DialPhoneNumber", "Properties",
                              "EditCommands", "Clear Display"})
            QTest::newRow(n) << QString::fromLatin1(n) << true;
        // Actions that need an open port or an open log start disabled.
        for (const char *n : {"mnuCloseLog", "mnuSendText", "mnuHangUp", "CloseLogFile", "HangUpPhone", "TransmitTextFile"})
            QTest::newRow(n) << QString::fromLatin1(n) << false;
    }
    // Each name is looked up among all of the window's children, so menu items and toolbar buttons
    // are both reached by object name; none of them starts checked.
    void initialStatesOfMenusAndToolbar()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        Fixture f(*m_store);
        f.app.startUp();
        QAction *a = f.w->findChild<QAction *>(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->isEnabled(), enabled);
        QVERIFY(!a->isChecked());
    }

    void menuCaptions()
    {
        Fixture f(*m_store);
        // Captions keep their "&" accelerator markers and are compared with them.
        const QList<QPair<const char *, const char *>> captions = {
            {"mnuClrDisplay", "Clear Display"}, {"mnuOpenLog", "Open Log..."}, {"mnuSendText", "&Send File..."},
            {"mnuOpen", "Port &Open"}, {"mnuInputLen", "&Input Length..."}, {"mnuAppend", "Append CR with Linefeeds"},
            {"mnubreakFrame", "Turn Off Break/Frame Msg"}, {"mnuHCD", "&CD Status..."}, {"mnuDial", "&Dial Number..."},
            {"mnuHangUp", "&Hang Up"}, {"mnuHelpFile", "Help File"}};
        for (const auto &c : captions)
            QCOMPARE(f.item(c.first)->text(), QString::fromLatin1(c.second));
        // Toolbar buttons carry their caption in the tool tip.
        QCOMPARE(f.button("HangUpPhone")->toolTip(), QStringLiteral("Hang Up Phone"));
        QCOMPARE(f.button("TransmitTextFile")->toolTip(), QStringLiteral("Transmit text file"));
    }

    // Help > User Guide, below the Help menu's items, shows the guide of the
    // source tree (a test runs from the build tree, where nothing is
    // installed) with its pictures, and its contents list leads to its
    // headings.
    void userGuideShowsTheGuide()
    {
        Fixture f(*m_store);
        f.app.startUp();
        const QList<QAction *> help = f.w->findChild<QMenu *>(QStringLiteral("mnuHelp"))->actions();
        // The Help menu holds exactly three items, with User Guide last.
        QCOMPARE(help.size(), 3);
        QCOMPARE(help[0], f.item("mnuAbout"));
        QCOMPARE(help[1], f.item("mnuHelpFile"));
        QAction *item = f.w->findChild<QAction *>(QStringLiteral("mnuUserGuide"));
        QCOMPARE(help[2], item);
        QCOMPARE(item->text(), QStringLiteral("&User Guide"));

        // A guide that is found opens without any prompt.
        item->trigger();
        QVERIFY(f.prompts.asked.isEmpty());
        auto *window = f.w->findChild<QWidget *>(QStringLiteral("frmUserGuide"));
        QVERIFY(window && window->isVisible());
        auto *browser = window->findChild<QTextBrowser *>(QStringLiteral("txtGuide"));
        QVERIFY(browser);

        // VELMORA_GUIDE names the guide's Markdown source; its first line is a level-one heading,
        // which the browser shows as its first block without the "# ".
        QFile file(QStringLiteral(VELMORA_GUIDE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString heading = QString::fromUtf8(file.readLine()).trimmed();
        QVERIFY2(heading.startsWith(QLatin1String("# ")), qPrintable(heading));
        const QTextBlock first = browser->document()->firstBlock();
        QCOMPARE(first.text(), heading.mid(2));
        QCOMPARE(first.blockFormat().headingLevel(), 1);

        // The pictures are read from beside the guide.
        int pictures = 0;
        QSet<QString> names, links;
        // Walks every fragment of every block, loading each picture through the browser to show it
        // is found beside the guide, and gathering anchor names and in-page links.
        for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    const QString name = format.toImageFormat().name();
                    const QVariant image = browser->loadResource(QTextDocument::ImageResource, QUrl(name));
                    // An empty byte array means the picture could not be read.
                    QVERIFY2(!image.toByteArray().isEmpty(), qPrintable(name));
                    ++pictures;
                }
                for (const QString &n : format.anchorNames())
                    names << n;
                if (format.anchorHref().startsWith(QLatin1Char('#')))
                    links << format.anchorHref().mid(1);
            }
        }
        QVERIFY(pictures >= 5);
        QVERIFY(links.size() >= 10);
        // Every "#name" link must lead to an anchor that exists in the document.
        for (const QString &link : links)
            QVERIFY2(names.contains(link), qPrintable(link));
        // A link of the contents list scrolls to its heading.
        QCOMPARE(browser->verticalScrollBar()->value(), 0);
        // Following "#scripts" scrolls the browser, and the block under a point near the top left
        // then belongs to the Scripts heading.
        browser->setSource(QUrl(QStringLiteral("#scripts")));
        QVERIFY(browser->verticalScrollBar()->value() > 0);
        const QTextBlock top = browser->cursorForPosition(QPoint(4, 4)).block();
        QCOMPARE(top.text(), QStringLiteral("Scripts"));

        // A second time the same window comes to the front.
        item->trigger();
        // Triggering again reuses the one guide window instead of making a second.
        QCOMPARE(f.w->findChildren<QWidget *>(QStringLiteral("frmUserGuide")).size(), 1);
    }

    void userGuideMissingSaysWhereItWasLookedFor()
    {
        Fixture f(*m_store);
        f.app.startUp();
        const QString place = QDir(m_dir.path()).filePath(QStringLiteral("none/guide.md"));
        // The guide is looked for only at a path that does not exist.
        f.app.setUserGuidePlaces({place});
        // One Ok answer is queued for the expected warning.
        f.prompts.answers << Prompts::Answer::Ok;
        f.item("mnuUserGuide")->trigger();
        QCOMPARE(f.prompts.messages().size(), 1);
        const Q box = f.prompts.messages().first();
        QVERIFY2(box.text.startsWith(QStringLiteral("The user guide could not be found.")), qPrintable(box.text));
        // The message names each place that was looked in.
        QVERIFY(box.text.contains(place));
        QCOMPARE(box.icon, Prompts::Icon::Warning);
        QCOMPARE(box.title, QStringLiteral("Velmora II"));
        QVERIFY(!f.w->findChild<QWidget *>(QStringLiteral("frmUserGuide")));
    }

    void toolbarDispatchMatchesKeysExactly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("ran");
        QTest::newRow("exact") << "Properties" << "Properties";
        QTest::newRow("lower case") << "properties" << "";
        QTest::newRow("with space") << "Clear Display" << "Clear Display";
        QTest::newRow("other case with space") << "Clear display" << "";
        QTest::newRow("unknown") << "Nothing" << "";
    }
    void toolbarDispatchMatchesKeysExactly()
    {
        QFETCH(QString, key);
        QFETCH(QString, ran);
        // A bare window with no app is enough, because toolbarClick dispatches on the key text
        // alone.
        frmTerminal w;
        QString got;
        // Each connected button records its own key when triggered, so got names the button that
        // ran, or stays empty.
        for (const QString &k : {QStringLiteral("Properties"), QStringLiteral("Clear Display")})
            QObject::connect(w.toolbarButton(k), &QAction::triggered, [&got, k] { got = k; });
        w.toolbarClick(key);
        // Matching is exact, case and spaces included: "properties" and "Clear display" run
        // nothing.
        QCOMPARE(got, ran);
    }

    void toggleOpensAndCloses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("menu") << "mnuOpen";
        QTest::newRow("closed picture") << "imgNotConnected";
    }
    void toggleOpensAndCloses()
    {
        QFETCH(QString, control);
        Fixture f(*m_store);
        f.app.startUp();
        // The port is given an upper-case parity "E", and the Settings panel later shows it as
        // "19200,e,7,1".
        QVERIFY(f.port.setSettings(QStringLiteral("19200,E,7,1")));
        // The same toggle is reached from the menu in one row and from the closed-port picture in
        // the other.
        if (control == QLatin1String("mnuOpen"))
            f.item("mnuOpen")->trigger();
        else
            emit f.w->imgNotConnected()->clicked();
        QVERIFY(f.port.portOpen());
        QVERIFY(f.item("mnuOpen")->isChecked());
        QVERIFY(f.item("mnuSendText")->isEnabled());
        QVERIFY(f.button("TransmitTextFile")->isEnabled());
        QVERIFY(f.item("mnuHangUp")->isEnabled() && f.button("HangUpPhone")->isEnabled());
        QVERIFY(f.item("mnuDial")->isEnabled() && f.button("DialPhoneNumber")->isEnabled());
        QVERIFY(f.w->connectedPictureInFront());
        QCOMPARE(f.panel("Settings"), QStringLiteral("Settings: 19200,e,7,1"));
        // The connect timer starts with the open, but the panel stays empty until its first tick.
        QVERIFY(f.w->connectTimer()->isActive());
        QCOMPARE(f.panel("ConnectTime"), QString());

        // Clicking the connected picture closes the port.
        emit f.w->imgConnected()->clicked();
        QVERIFY(!f.port.portOpen());
        QVERIFY(!f.item("mnuOpen")->isChecked());
        QVERIFY(!f.item("mnuSendText")->isEnabled() && !f.button("TransmitTextFile")->isEnabled());
        QVERIFY(!f.item("mnuHangUp")->isEnabled() && !f.button("HangUpPhone")->isEnabled());
        // Dial stays enabled with the port closed, unlike Hang Up and Send File.
        QVERIFY(f.item("mnuDial")->isEnabled());
        QVERIFY(!f.w->connectedPictureInFront());
        // A closed port leaves "Settings: " with its trailing space, unlike the "Settings:" shown
        // after start-up.
        QCOMPARE(f.panel("Settings"), QStringLiteral("Settings: "));
        QVERIFY(!f.w->connectTimer()->isActive());
        QVERIFY(f.prompts.asked.isEmpty());
    }

    void failedOpenReportsOnceAndShowsClosed()
    {
        Fixture f(*m_store);
        f.app.startUp();
        // The next open fails with this text, which the box then shows word for word.
        f.port.failures.insert(QStringLiteral("open"), QStringLiteral("No device is mapped to Com3"));
        f.prompts.answers << Prompts::Answer::Ok;
        f.item("mnuOpen")->trigger();
        QCOMPARE(f.prompts.messages().size(), 1);
        const Q q = f.prompts.messages().first();
        QCOMPARE(q.text, QStringLiteral("No device is mapped to Com3"));
        QCOMPARE(q.icon, Prompts::Icon::Warning);
        QCOMPARE(q.title, QStringLiteral("Velmora II"));
        QVERIFY(!f.port.portOpen());
        QVERIFY(!f.item("mnuOpen")->isChecked());
        QVERIFY(!f.item("mnuHangUp")->isEnabled());
        QCOMPARE(f.panel("Settings"), QStringLiteral("Settings: "));
        QVERIFY(!f.w->connectTimer()->isActive());
    }

    void failedCloseShowsTheOpenDisplayAgain()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        // The close is made to fail, so the toggle leaves the port open.
        f.port.failures.insert(QStringLiteral("close"), QStringLiteral("Cannot close"));
        f.prompts.answers << Prompts::Answer::Ok;
        // Five seconds pass before the failed close, yet the next tick shows zero, so the connect
        // time counts again from the failed close.
        f.clock.advance(5000);
        f.item("mnuOpen")->trigger();
        QVERIFY(f.port.portOpen());
        QVERIFY(f.item("mnuOpen")->isChecked());
        QVERIFY(f.w->connectTimer()->isActive());
        f.app.connection()->connectTimerTick();
        QCOMPARE(f.panel("ConnectTime"), QStringLiteral(" 00:00:00"));
    }

    void connectTimerCountsWholeSeconds_data()
    {
        // Each row gives the fake time between the open and one tick, and the panel text expected.
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one second") << qint64(1000) << " 00:00:01";
        // 998 ms already shows one second, so an early tick is not cut down to zero.
        QTest::newRow("early tick") << qint64(998) << " 00:00:01";
        QTest::newRow("1:05") << qint64(65000) << " 00:01:05";
        QTest::newRow("23:59:59") << qint64(86399000) << " 23:59:59";
        // Hours wrap at 24, so 25 hours shows " 01:00:00".
        QTest::newRow("25 hours") << qint64(25 * 3600000LL) << " 01:00:00";
    }
    void connectTimerCountsWholeSeconds()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, shown);
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        QCOMPARE(f.panel("ConnectTime"), QString());
        f.clock.advance(elapsedMs);
        f.app.connection()->connectTimerTick();
        QCOMPARE(f.panel("ConnectTime"), shown);
        // Closing the port empties the panel again.
        f.item("mnuOpen")->trigger();
        QCOMPARE(f.panel("ConnectTime"), QString());
    }

    void commEvents_data()
    {
        // Each row gives an event code raised by the fake port, whether break and framing messages
        // are turned off, the expected status text, and whether it counts as an error with a box.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("breakFrameOff");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isError");
        QTest::newRow("CTS") << 3 << false << "Change in CTS Detected" << false;
        QTest::newRow("DSR") << 4 << false << "Change in DSR Detected" << false;
        QTest::newRow("CD") << 5 << false << "Change in CD Detected" << false;
        QTest::newRow("ring") << 6 << false << "The Phone is Ringing" << false;
        QTest::newRow("EOF") << 7 << false << "End of File Detected" << false;
        QTest::newRow("break") << 1001 << false << "Break Received" << true;
        // With the item checked, the break and framing codes show nothing at all, while overrun in
        // the rows below is still reported.
        QTest::newRow("break off") << 1001 << true << "" << false;
        QTest::newRow("CTS timeout") << 1002 << false << "CTS Timeout" << true;
        QTest::newRow("DSR timeout") << 1003 << false << "DSR Timeout" << true;
        QTest::newRow("framing") << 1004 << false << "Framing Error" << true;
        QTest::newRow("framing off") << 1004 << true << "" << false;
        QTest::newRow("overrun") << 1006 << false << "Overrun Error" << true;
        QTest::newRow("overrun, messages off") << 1006 << true << "Overrun Error" << true;
        QTest::newRow("CD timeout") << 1007 << false << "Carrier Detect Timeout" << true;
        QTest::newRow("rx overflow") << 1008 << false << "Receive Buffer Overflow" << true;
        QTest::newRow("parity") << 1009 << false << "Parity Error" << true;
        QTest::newRow("tx full") << 1010 << false << "Transmit Buffer Full" << true;
        QTest::newRow("DCB") << 1011 << false << "Error retrieving DCB" << true;
        // Codes without a message of their own, such as 1005 and 0, report "Unknown error or
        // event" as an error.
        QTest::newRow("1005") << 1005 << false << "Unknown error or event" << true;
        QTest::newRow("0") << 0 << false << "Unknown error or event" << true;
        // Code 1 shows nothing and raises no error.
        QTest::newRow("send threshold") << 1 << false << "" << false;
    }
    void commEvents()
    {
        QFETCH(int, code);
        QFETCH(bool, breakFrameOff);
        QFETCH(QString, message);
        QFETCH(bool, isError);
        // Each row runs twice, answering Ok once and Cancel once, on a fresh fixture each time.
        for (const Prompts::Answer answer : {Prompts::Answer::Ok, Prompts::Answer::Cancel}) {
            Fixture f(*m_store);
            f.app.startUp();
            f.item("mnuOpen")->trigger();
            f.item("mnubreakFrame")->setChecked(breakFrameOff);
            f.prompts.answers << answer;
            f.port.raise(code);
            f.deliver();
            QCOMPARE(f.panel("Status"), message.isEmpty() ? QStringLiteral("Status:") : QStringLiteral("Status: ") + message);
            // Every error beeps once and shows one box, while a plain event only sets the status.
            QCOMPARE(f.prompts.beeps(), isError ? 1 : 0);
            QCOMPARE(f.prompts.messages().size(), isError ? 1 : 0);
            // The reset timer runs only when a message was shown.
            QCOMPARE(f.w->statusResetTimer()->isActive(), !message.isEmpty());
            if (isError) {
                const Q box = f.prompts.messages().first();
                QCOMPARE(box.text, message);
                QCOMPARE(box.title, QStringLiteral("Click Cancel to quit, OK to ignore."));
                QCOMPARE(box.icon, Prompts::Icon::None);
                QCOMPARE(box.buttons, Prompts::Buttons::OkCancel);
            }
            // Only Cancel on an error box closes the port; Ok, and every plain event, leave it
            // open.
            const bool closed = isError && answer == Prompts::Answer::Cancel;
            QCOMPARE(f.port.portOpen(), !closed);
            // After Cancel the window shows the port closed, timer stopped.
            QCOMPARE(f.item("mnuOpen")->isChecked(), !closed);
            QCOMPARE(f.w->connectTimer()->isActive(), !closed);
            QCOMPARE(f.w->connectedPictureInFront(), !closed);
            if (!message.isEmpty()) {
                // One tick of the reset timer brings the status back to "Status: ".
                f.app.connection()->statusTimerTick();
                QCOMPARE(f.panel("Status"), QStringLiteral("Status: "));
            }
        }
    }

    void statusResetRestartsOnANewReport()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        // Two events in a row: the second replaces the text and restarts the single-shot timer of
        // 2000 ms.
        f.port.raise(3);
        f.deliver();
        QVERIFY(f.w->statusResetTimer()->isActive());
        f.port.raise(5);
        f.deliver();
        QCOMPARE(f.panel("Status"), QStringLiteral("Status: Change in CD Detected"));
        QVERIFY(f.w->statusResetTimer()->isActive());
        QVERIFY(f.w->statusResetTimer()->isSingleShot());
        QCOMPARE(f.w->statusResetTimer()->interval(), 2000);
    }

    void receivedDataReachesThePaneWhileAnErrorBoxIsOpen()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        f.prompts.answers << Prompts::Answer::Ok;
        // The callback runs while the box is being asked, receiving more data and delivering
        // events from inside it.
        f.prompts.onQuestion = [&](const Q &) {
            f.port.receive("during the box");
            f.deliver();
        };
        f.port.receive("before ");
        f.port.raise(1009);
        f.deliver();
        // Both pieces arrive in order, so received data is handled while the error box waits.
        QCOMPARE(f.w->txtTerm()->pane().text(), QByteArray("before during the box"));
        QCOMPARE(f.prompts.messages().size(), 1);
    }

    void vanishedDeviceShowsOneMessageAndTheClosedDisplay()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        f.prompts.answers << Prompts::Answer::Ok;
        // The loss shows its own text once, and the window returns to the closed state.
        f.port.loseDevice(QStringLiteral("The device /dev/ttyUSB0 is no longer available."));
        f.deliver();
        QCOMPARE(f.prompts.messages().size(), 1);
        QCOMPARE(f.prompts.messages().first().text, QStringLiteral("The device /dev/ttyUSB0 is no longer available."));
        QVERIFY(!f.item("mnuOpen")->isChecked());
        QVERIFY(!f.w->connectTimer()->isActive());
        QVERIFY(!f.item("mnuHangUp")->isEnabled());
    }

    // A port's remark on opening (a raw network port carries data only)
    // shows once in the status bar, like a line event, with no box.
    void portRemarkShowsInTheStatusBar()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        // The remark arrives as a signal from the port and shows as a status line that resets like
        // an event.
        emit f.port.portRemark(QStringLiteral("socket://lab:4000 carries data only: settings and modem lines are not available."));
        QCOMPARE(f.panel("Status"),
                 QStringLiteral("Status: socket://lab:4000 carries data only: settings and modem lines are not available."));
        QVERIFY(f.w->statusResetTimer()->isActive());
        QVERIFY(f.prompts.asked.isEmpty());
    }

    // "Reconnect Automatically" sits last in the Port menu, after a separator
    // of its own, off at first; each click is kept in the store at once, and
    // the next start-up restores it.
    void reconnectItemIsKeptInTheStore()
    {
        {
            // The first program lives in this block and is gone before the second one starts.
            Fixture f(*m_store);
            f.app.startUp();
            const QList<QAction *> items = f.w->findChild<QMenu *>(QStringLiteral("mnuPort"))->actions();
            // The Port menu has five entries; the one at index 1 is not checked here.
            QCOMPARE(items.size(), qsizetype(5));
            QCOMPARE(items[0], f.item("mnuOpen"));
            QCOMPARE(items[2], f.item("mnuProperties"));
            QVERIFY(items[3]->isSeparator());
            QCOMPARE(items[4], f.item("mnuReconnect"));
            QCOMPARE(f.item("mnuReconnect")->text(), QStringLiteral("Reconnect Automatically"));
            QVERIFY(f.item("mnuReconnect")->isCheckable());
            QVERIFY(!f.item("mnuReconnect")->isChecked());
            QVERIFY(!f.app.options().reconnect);

            f.item("mnuReconnect")->trigger();
            QVERIFY(f.item("mnuReconnect")->isChecked());
            QVERIFY(f.app.options().reconnect);
            QCOMPARE(stored("Options/Reconnect"), QStringLiteral("True"));
            // The port's four entries are left alone.
            QVERIFY(!m_store->store().contains(QStringLiteral("Properties/Settings")));
        }
        // The next start opens the file anew.
        SettingsStore next(m_store->path());
        Fixture f(next);
        f.app.startUp();
        QVERIFY(f.item("mnuReconnect")->isChecked());
        QVERIFY(f.app.options().reconnect);
        f.item("mnuReconnect")->trigger();
        // Turning the item off is written to the reopened store.
        QCOMPARE(next.text(QStringLiteral("Options/Reconnect")), QStringLiteral("False"));
        QVERIFY(f.prompts.asked.isEmpty());
    }

    // The device goes and comes back. With the item on the port opens again:
    // the open display, a word in the status bar and the connect time from
    // zero. Off, or after the user's own command, it stays closed.
    void lostDeviceComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("on") << "on" << true;
        QTest::newRow("on, back while the message shows") << "on, during the message" << true;
        QTest::newRow("off") << "off" << false;
        QTest::newRow("turned off while waiting") << "turned off" << false;
        QTest::newRow("the user opens the port") << "user opens" << false;
        QTest::newRow("the number changes") << "number" << false;
    }
    void lostDeviceComesBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, reopens);
        Fixture f(*m_store);
        f.app.startUp();
        // Every row except "off" turns the item on before opening.
        if (how != QLatin1String("off"))
            f.item("mnuReconnect")->trigger();
        f.item("mnuOpen")->trigger();
        f.clock.advance(5000);
        f.app.connection()->connectTimerTick();
        // Five seconds of connect time show before the loss, so an empty panel later shows the
        // count was reset.
        QCOMPARE(f.panel("ConnectTime"), QStringLiteral(" 00:00:05"));

        // Ten ticks of 100 ms, one second of fake time, with the reconnector ticked by hand since
        // nothing else runs its timer here.
        auto waitALittle = [&] {
            for (int i = 0; i < 10; ++i) {
                f.clock.advance(100);
                f.app.connection()->reconnector().tick();
            }
        };
        qint64 reopenedAt = -1;
        // Records the fake time of the reopening, from which the connect time is checked later.
        connect(&f.app.connection()->reconnector(), &Reconnector::reopened, this,
                [&] { reopenedAt = f.clock.nowMs(); });
        f.prompts.answers << Prompts::Answer::Ok;
        if (how == QLatin1String("on, during the message")) {
            // In this row the device comes back while the loss box is still open, and the window
            // already shows the closed state at that point.
            f.prompts.onQuestion = [&](const Q &) {
                QVERIFY(!f.w->connectedPictureInFront());
                f.port.deviceBack = true;
                waitALittle();
            };
        }
        f.port.loseDevice(QStringLiteral("The device /dev/ttyUSB0 is no longer available; the port was closed."));
        f.deliver();
        // The callback is dropped once the box is answered, so later boxes run nothing.
        f.prompts.onQuestion = nullptr;
        QCOMPARE(f.prompts.messages().size(), 1);
        if (how == QLatin1String("turned off")) {
            f.item("mnuReconnect")->trigger();
        } else if (how == QLatin1String("user opens")) {
            // The user's own open, failing here, ends the wait for the device, so the port stays
            // closed even when the device returns.
            f.port.failures.insert(QStringLiteral("open"), QStringLiteral("Could not open /dev/ttyUSB0."));
            f.prompts.answers << Prompts::Answer::Ok;
            f.item("mnuOpen")->trigger();
            f.port.failures.clear();
        } else if (how == QLatin1String("number")) {
            // Changing the port number also ends the wait.
            QVERIFY(f.port.setCommPort(2));
        }
        // The device is back in every row; whether the port reopens depends only on what the row
        // did before.
        f.port.deviceBack = true;
        waitALittle();

        QCOMPARE(f.port.portOpen(), reopens);
        QCOMPARE(f.item("mnuOpen")->isChecked(), reopens);
        QCOMPARE(f.w->connectedPictureInFront(), reopens);
        QCOMPARE(f.item("mnuHangUp")->isEnabled(), reopens);
        QCOMPARE(f.w->connectTimer()->isActive(), reopens);
        // The panel is empty in every row, since no tick has run since the reopening.
        QCOMPARE(f.panel("ConnectTime"), QString());
        if (!reopens) {
            QCOMPARE(f.panel("Settings"), QStringLiteral("Settings: "));
            return;
        }
        // "fake" is the fake port's name as shown, and the Settings panel shows the fake port's
        // settings again.
        QCOMPARE(f.panel("Status"), QStringLiteral("Status: Reconnected to fake"));
        QCOMPARE(f.panel("Settings"), QStringLiteral("Settings: 9600,n,8,1"));
        QVERIFY(f.w->statusResetTimer()->isActive());
        // The connect time counts from the reopening, not from the first open.
        QVERIFY(reopenedAt >= 0);
        // Moves the clock to 61 seconds after the reopening, however long the ticks took, so the
        // count must start from the reopening.
        f.clock.advance(reopenedAt + 61000 - f.clock.nowMs());
        f.app.connection()->connectTimerTick();
        QCOMPARE(f.panel("ConnectTime"), QStringLiteral(" 00:01:01"));
        // Reopening adds no message.
        QCOMPARE(f.prompts.messages().size(), 1);
    }

    // A device that comes and goes while its loss message is open: one
    // message at a time, later losses counted in it. Once it is closed, the
    // next loss has a message of its own again.
    void lossesWhileTheMessageIsOpenAreCounted()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuReconnect")->trigger();
        f.item("mnuOpen")->trigger();
        f.port.deviceBack = true;
        const QString gone = QStringLiteral("The device /dev/ttyUSB0 is no longer available; the port was closed.");
        // Two Ok answers: one for the first box and one for the loss after it is closed.
        f.prompts.answers << Prompts::Answer::Ok << Prompts::Answer::Ok;
        bool looped = false;
        f.prompts.onQuestion = [&](const Q &) {
            // Only the first box runs the loop; later boxes return at once.
            if (looped)
                return;
            looped = true;
            // Each turn reopens the port with one reconnector tick and loses it again, 49 times
            // while the first box is open.
            for (int i = 0; i < 49; ++i) {
                f.clock.advance(Reconnector::tickMs);
                f.app.connection()->reconnector().tick();
                QVERIFY(f.port.portOpen());
                f.port.loseDevice(gone);
                f.deliver();
            }
        };
        f.port.loseDevice(gone);
        f.deliver();
        QCOMPARE(f.prompts.messages().size(), 1);
        // Each later loss changes the open box's text instead of showing a new box: 49 changes,
        // the first saying "1 more loss" and the last "49 more losses".
        QCOMPARE(f.prompts.retexts.size(), 49);
        QCOMPARE(f.prompts.retexts.first().to, gone + QStringLiteral("\r\n\r\nand 1 more loss of the port"));
        QCOMPARE(f.prompts.retexts.last().to, gone + QStringLiteral("\r\n\r\nand 49 more losses of the port"));
        // No text is changed on a box that was already closed.
        QCOMPARE(f.prompts.retextsOfClosedBoxes, 0);

        // With the box closed, the port is reopened and lost once more, which shows a box of its
        // own with the plain text.
        f.clock.advance(Reconnector::tickMs);
        f.app.connection()->reconnector().tick();
        QVERIFY(f.port.portOpen());
        f.port.loseDevice(gone);
        f.deliver();
        QCOMPARE(f.prompts.messages().size(), 2);
        QCOMPARE(f.prompts.messages().last().text, gone);
        QCOMPARE(f.prompts.unexpected, 0);
    }

    // The device is lost during Send File with "Reconnect Automatically" on
    // and comes back while the loss message is open: one message, which
    // tells how far the file got, the progress window closed before it, and
    // nothing of the file goes to the device opened again.
    void lossEndsSendFile()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuReconnect")->trigger();
        f.item("mnuOpen")->trigger();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 5000 bytes, more than the 512 that reach the port before the loss.
            file.write(QByteArray(5000, 'x'));
        }
        f.prompts.files << path;
        // Output is held, so the send stops until drain runs at 5 ms; the loss follows at 12 ms.
        f.port.holdOutput = true;
        const qint64 t0 = f.clock.nowMs();
        f.clock.at(t0 + 5, [&] { f.port.drain(); });
        f.clock.at(t0 + 12, [&] {
            f.port.loseDevice(QStringLiteral("The device /dev/ttyUSB0 is no longer available; the port was closed."));
        });
        // The progress dialog exists before the send starts, so its visibility can be read while
        // the box is open.
        auto *progress = f.w->findChild<QDialog *>(QStringLiteral("frmCancelSend"));
        QVERIFY(progress);
        bool progressShownDuringTheMessage = true;
        int writesAtTheLoss = -1;
        f.prompts.answers << Prompts::Answer::Ok;
        f.prompts.onQuestion = [&](const Q &q) {
            // Only the message box is handled here; the file dialog passes by.
            if (q.kind != Q::Message)
                return;
            progressShownDuringTheMessage = progress->isVisible();
            // The number of writes is taken when the loss box appears.
            writesAtTheLoss = int(f.port.writes.size());
            // The device comes back and output flows again while the box is open, and one tick
            // reopens the port.
            f.port.deviceBack = true;
            f.port.holdOutput = false;
            f.clock.advance(Reconnector::tickMs);
            f.app.connection()->reconnector().tick();
            QVERIFY(f.port.portOpen());
        };
        f.item("mnuSendText")->trigger();
        f.deliver();

        // Still two writes at the end, so nothing of the file went to the reopened port.
        QCOMPARE(f.port.writes.size(), qsizetype(2));
        QCOMPARE(writesAtTheLoss, 2);
        QVERIFY(f.port.portOpen());
        QCOMPARE(f.prompts.messages().size(), 1);
        QCOMPARE(f.prompts.messages().first().text,
                 QStringLiteral("The device /dev/ttyUSB0 is no longer available; the port was closed.\r\n\r\n"
                                "Send File stopped: 512 of 5000 bytes of big.txt reached the port; the rest was not sent."));
        // The progress window was already closed when the message showed.
        QVERIFY(!progressShownDuringTheMessage);
        QVERIFY(!progress->isVisible());
        QCOMPARE(f.prompts.unexpected, 0);
    }

    // While the port is being opened (a remote port waiting for its server,
    // serving events), Port Open again does nothing and a typed key is
    // dropped, with no box. Exit then ends the opening's wait at once,
    // before its box would show, as the program's ending abandons waits.
    void openingIsNotEnteredTwice()
    {
        Fixture f(*m_store);
        f.app.startUp();
        ScriptedWaitBox box;
        // When the program ends, the wait box abandons its waits, as the program's own ending
        // would.
        connect(&f.app, &TerminalApp::ending, this, [&] { box.abandonWaits(); });
        int openings = 0;
        qsizetype questionsDuringTheWait = -1;
        WaitEnd end = WaitEnd::Done;
        qint64 waited = -1;
        // Runs inside the port's open; only the first call sets up the wait, and any later call is
        // only counted.
        f.port.duringOpen = [&] {
            if (++openings > 1)
                return;
            const qint64 t0 = f.clock.nowMs();
            // 50 ms into the wait, Port Open is triggered again, a key is typed and shutdown is
            // called; the open's failure text is set so that the opening then fails.
            f.clock.at(t0 + 50, [&] {
                f.item("mnuOpen")->trigger();
                QTest::keyClick(f.w->txtTxData(), Qt::Key_A);
                questionsDuringTheWait = f.prompts.asked.size();
                f.port.failures.insert(QStringLiteral("open"), QStringLiteral("Connecting to fake was cancelled."));
                QVERIFY(f.app.shutdown());
            });
            // A wait of up to 5000 ms whose condition never holds, so only the abandon can end it
            // early.
            end = waitBounded(f.clock, box, QStringLiteral("Connecting to fake..."), 5000, [] { return false; });
            waited = f.clock.nowMs() - t0;
        };
        f.prompts.answers << Prompts::Answer::Ok;
        f.item("mnuOpen")->trigger();

        // One opening only: the second trigger did not enter open again.
        QCOMPARE(openings, 1);
        QCOMPARE(questionsDuringTheWait, qsizetype(0));
        QCOMPARE(end, WaitEnd::Cancelled);
        // The wait ended before the box delay, so its box never showed.
        QVERIFY2(waited < waitBoxDelayMs, qPrintable(QString::number(waited)));
        QVERIFY(box.shown.isEmpty());
        // The typed key sent nothing to the port.
        QVERIFY(f.port.writes.isEmpty());
        QVERIFY(!f.port.portOpen());
        // The ended program's prompts show nothing more; these record the
        // opening's own failure.
        QCOMPARE(f.prompts.messages().size(), 1);
    }

    void shutdownWithThePortClosedEndsAtOnce()
    {
        Fixture f(*m_store);
        f.app.startUp();
        // With nothing open, shutdown returns true and asks nothing.
        QVERIFY(f.app.shutdown());
        QVERIFY(f.prompts.asked.isEmpty());
    }

    void shutdownWaitsForOutputThatDrains()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        f.port.holdOutput = true;
        QVERIFY(f.port.output("queued"));
        const qint64 t0 = f.clock.nowMs();
        // The output drains 9 seconds in, before the ten seconds after which shutdown would ask.
        f.clock.at(t0 + 9000, [&] { f.port.drain(); });
        QVERIFY(f.app.shutdown());
        QVERIFY(f.prompts.asked.isEmpty());
        QVERIFY(!f.port.portOpen());
        // Shutdown waited for the drain on the fake clock.
        QVERIFY(f.clock.nowMs() - t0 >= 9000);
    }

    void shutdownWithOutputThatNeverDrains_data()
    {
        QTest::addColumn<QList<Prompts::Answer>>("answers");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("questions");
        // Abort keeps the program running, Ignore ends it, and Retry waits another ten seconds and
        // asks again.
        QTest::newRow("Abort") << QList<Prompts::Answer>{Prompts::Answer::Abort} << false << 1;
        QTest::newRow("Ignore") << QList<Prompts::Answer>{Prompts::Answer::Ignore} << true << 1;
        QTest::newRow("Retry, Ignore") << QList<Prompts::Answer>{Prompts::Answer::Retry, Prompts::Answer::Ignore} << true << 2;
    }
    void shutdownWithOutputThatNeverDrains()
    {
        QFETCH(QList<Prompts::Answer>, answers);
        QFETCH(bool, ends);
        QFETCH(int, questions);
        Fixture f(*m_store);
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        f.port.holdOutput = true;
        QVERIFY(f.port.output("stuck"));
        QList<qint64> askedAt;
        const qint64 t0 = f.clock.nowMs();
        // Records when each question came, counted from just before shutdown.
        f.prompts.onQuestion = [&](const Q &) { askedAt << f.clock.nowMs() - t0; };
        f.prompts.answers = answers;
        QCOMPARE(f.app.shutdown(), ends);
        QCOMPARE(f.prompts.messages().size(), questions);
        const Q q = f.prompts.messages().first();
        QCOMPARE(q.text, QStringLiteral("Data cannot be sent"));
        QCOMPARE(q.icon, Prompts::Icon::Question);
        QCOMPARE(q.buttons, Prompts::Buttons::AbortRetryIgnore);
        QCOMPARE(q.title, QStringLiteral("Velmora II"));
        // Asked when ten seconds have passed, and again ten seconds after Retry.
        QVERIFY(askedAt[0] >= 10000 && askedAt[0] < 10100);
        if (questions == 2)
            QVERIFY(askedAt[1] - askedAt[0] >= 10000 && askedAt[1] - askedAt[0] < 10100);
        // The port stays open only when shutdown is refused, and "stuck" then still has its five
        // bytes queued.
        QCOMPARE(f.port.portOpen(), !ends);
        if (!ends)
            QCOMPARE(f.port.queued, 5);
    }

    void closeBoxAbortLeavesTheWindowOpen()
    {
        Fixture f(*m_store);
        f.app.startUp();
        f.w->show();
        f.item("mnuOpen")->trigger();
        f.port.holdOutput = true;
        QVERIFY(f.port.output("x"));
        f.prompts.answers << Prompts::Answer::Abort;
        // Abort on the question makes close() refuse, so the window stays shown and the port open.
        QVERIFY(!f.w->close());
        QVERIFY(f.w->isVisible());
        QVERIFY(f.port.portOpen());
    }

    void aboutShowsTheSplashForFourSecondsAndKeepsTheWindowUsable()
    {
        Fixture f(*m_store);
        f.app.startUp();
        bool splashShown = false;
        bool toggled = false;
        const qint64 t0 = f.clock.nowMs();
        // Two seconds into the About splash the port is toggled, showing the window still responds
        // while the splash is up.
        f.clock.at(t0 + 2000, [&] {
            splashShown = f.app.splash()->isVisible();
            f.item("mnuOpen")->trigger();
            toggled = f.port.portOpen();
        });
        f.item("mnuAbout")->trigger();
        QVERIFY(splashShown);
        QVERIFY(toggled);
        QVERIFY(!f.app.splash()->isVisible());
        // The splash lasts exactly four seconds of fake time.
        QCOMPARE(f.clock.nowMs() - t0, qint64(4000));
    }


    // Logout, Ctrl+C or a closed terminal end the program as Exit does, but
    // without a question: the output goes out, the port closes and its lock
    // file goes, and the log is written and closed.
    void terminationSignalEndsAsExitDoes_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalEndsAsExitDoes()
    {
        QFETCH(int, signalNumber);
        // A real pseudo-terminal pair serves the port, and a second one is the only system device
        // offered to the map.
        PtyPair pty, firstSystemDevice;
        QVERIFY(pty.isValid());
        // Com3 is mapped to the pty's slave path, which setCommPort(3) then opens.
        store("Ports/Com3", pty.slavePath());
        FakeClock clock;
        ScriptedWaitBox waitBox;
        // A real mapped serial port runs here, so the lock file and the output are real.
        MappedSerialPort port(clock, waitBox, *m_store,
                              [&] { return QList<PortMap::SystemDevice>{{firstSystemDevice.slavePath(), QString()}}; });
        QVERIFY(port.setCommPort(3).ok());
        ScriptedPrompts prompts;
        TerminalApp app(port, clock, prompts, *m_store, QDir::currentPath());
        TerminationSignals endSignals;
        QVERIFY(endSignals.isActive());
        // Signals are passed to endWithoutQuestions, and ending counts each end.
        QObject::connect(&endSignals, &TerminationSignals::received, &app, &TerminalApp::endWithoutQuestions);
        int ended = 0;
        QObject::connect(&app, &TerminalApp::ending, [&ended] { ++ended; });
        app.startUp();
        // Start-up prompts are cleared, so only the log's file dialog is counted later.
        prompts.asked.clear();
        app.window()->menuItem(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(port.portOpen());
        // Opening left at least one lock file, each of which must be gone after the end.
        const QStringList locks = lockFiles(pty.slavePath());
        QVERIFY(!locks.isEmpty());
        const QString log = QDir(m_dir.path()).filePath(QStringLiteral("signal.log"));
        QFile::remove(log);
        // The log's file dialog answers with this path.
        prompts.files << log;
        app.window()->menuItem(QStringLiteral("mnuOpenLog"))->trigger();
        QVERIFY(pty.write("logged"));
        // Data written to the pty shows up in the log; it is waited for, since it comes through
        // the event loop.
        QTRY_COMPARE(readFile(log), QByteArray("logged"));
        // "bye" is sent before the signal, to be read from the pty after the end.
        QVERIFY(port.output("bye").ok());

        // Raises the signal in this very process; TerminationSignals turns it into received.
        QVERIFY(::raise(signalNumber) == 0);
        QTRY_COMPARE(ended, 1);

        QVERIFY(!port.portOpen());
        // The output reached the device before the port closed.
        QCOMPARE(pty.read(3), QByteArray("bye"));
        for (const QString &lock : locks)
            QVERIFY2(!QFile::exists(lock), qPrintable(lock));
        // With the log closed, Open Log is enabled again, and the log keeps what was written.
        QVERIFY(app.window()->menuItem(QStringLiteral("mnuOpenLog"))->isEnabled());
        QCOMPARE(readFile(log), QByteArray("logged"));
        QCOMPARE(prompts.asked.size(), 1);   // the log's file dialog, nothing else
        // A second signal while ending does nothing more.
        QVERIFY(::raise(signalNumber) == 0);
        // A short wait gives the second signal time to arrive, and ended must stay at 1.
        QTest::qWait(20);
        QCOMPARE(ended, 1);
    }
};

QTEST_MAIN(TestTerminalApp)
#include "tst_terminalapp.moc"
