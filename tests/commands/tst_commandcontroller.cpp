/*
 * Drives the command controller through the main window on a fake port and clock. Each test runs
 * in its own temporary working folder, where it may first write the command file. It then builds a
 * Terminal that wires the controller to the window's command controls and calls startUp. After
 * that it acts only through the window: arrow buttons, raw mouse events on Tx, and menu or toolbar
 * actions. Results are read from the window's line edits, the recording port display, the fake
 * port's writes and the command file.
 */
#include "transfer/sessiontap.h"
#include "commandfiles.h"
#include "app/ui/frmterminal.h"
#include "base/portdisplay.h"
#include "commands/ui/commandcontroller.h"
#include "commands/ui/commandtextbox.h"
#include "commands/ui/frmcommandedit.h"
#include "display/paneinterfaces.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "transfer/linetraffic.h"
#include "writetimeline.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Keeps each rendered piece as its own entry, so the list can be compared write for write with the
// fake port's writes.
class RecordingRenderer : public SentRenderer
{
public:
    void renderSent(const QByteArray &text) override { shown.append(text); }
    QList<QByteArray> shown;
};

// Ignores every call except the two status ones; status keeps only the latest text, so a test sees
// what was reported last.
class RecordingPortDisplay : public PortDisplay
{
public:
    void togglePort() override {}
    void showPortOpenDisplay() override {}
    void showPortClosedDisplay() override {}
    void startConnectTimer() override {}
    void stopConnectTimer() override {}
    void setStatusPanel(const QString &text) override { status = text; }
    void setSettingsPanel(const QString &) override {}
    void reportStatus(const QString &message) override { status = QStringLiteral("Status: ") + message; }
    void startStatusReset() override {}
    QString status;
};

// The main window with the command controller on a fake port and clock.
struct Terminal
{
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    RecordingRenderer renderer;
    RecordingPortDisplay display;
    LineTraffic traffic{port};
    // Members are destroyed in reverse order, so the window, and the controller it parents, go
    // before the traffic and port that the controller uses.
    frmTerminal window;
    CommandController *controller;
    // Set after clock, so it holds the fake clock's reading at construction; write times in
    // timelines are measured from it.
    qint64 start = clock.nowMs();

    Terminal()
    {
        // The current path here is the test's temporary folder, made current by init, so
        // transmit.dat is looked for there.
        controller = new CommandController(window.commandControls(), traffic, clock, prompts, renderer, display,
                                           SessionTapPoint::none(), QDir::currentPath(), &window);
        port.clockMs = clock.nowRef();
        (void)port.setPortOpen(true);
    }

    QString pressName() const { return window.findChild<QLineEdit *>("txtPressCmd")->text(); }
    QString releaseName() const { return window.findChild<QLineEdit *>("txtRELEASECMD")->text(); }
    QPushButton *tx() const { return window.findChild<QPushButton *>("CommandTX"); }

    void arrow(const char *selector, bool up)
    {
        auto *arrows = window.findChild<QWidget *>(QLatin1String(selector));
        QTest::mouseClick(arrows->findChild<QToolButton *>(up ? "up" : "down"), Qt::LeftButton);
    }

    void mouse(QEvent::Type type, Qt::MouseButton button)
    {
        const QPointF at(10, 10);
        // On release no button is still held, so the buttons state is NoButton; on press and
        // double-click it is the pressed button.
        QMouseEvent e(type, at, tx()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        // Sent straight to Tx and handled before this returns, so a test can pick any event type,
        // double-click included, and schedule it on the fake clock.
        QApplication::sendEvent(tx(), &e);
    }
};

} // namespace

class TestCommandController : public QObject
{
    Q_OBJECT
private slots:
    // Each test gets a fresh folder; the reset in cleanup runs the folder's destructor, which
    // makes the previous directory current again.
    void init()
    {
        m_folder.reset(new TempWorkingFolder);
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    // Start-up selects slot 1 for both commands, shows their names, and
    // reports a file it could not read whole in the "Status" panel.
    void startUp_data()
    {
        QTest::addColumn<QByteArray>("file");     // "<none>": no file
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("status");     // what the panel must contain; empty: untouched
        // Eighty lines make ten slots of eight fields; field 5 of a slot is its PRESS name and
        // field 7 its RELEASE name, hence s1f5/s1f7.
        QTest::newRow("whole file") << taggedLines(80) << "s1f5/s1f7" << "";
        QTest::newRow("missing file") << QByteArray("<none>") << "/" << "not found";
        // Five lines reach field 5 of slot 1 but not field 7, so only the PRESS name shows and the
        // panel reports the short file.
        QTest::newRow("short file") << taggedLines(5) << "s1f5/" << "ends after line 5 of 80";
    }
    void startUp()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, names);
        QFETCH(QString, status);
        if (file != "<none>")
            QVERIFY(writeCommandFile(file));
        Terminal t;
        // Moving PRESS off slot 1 first shows that start-up sets the selection back to 1.
        t.controller->table().stepIndexUp(CommandKind::Press);
        t.controller->startUp();

        QCOMPARE(t.controller->table().pressIndex(), 1);
        QCOMPARE(t.controller->table().releaseIndex(), 1);
        QCOMPARE(t.pressName() + QLatin1Char('/') + t.releaseName(), names);
        const QString shown = t.display.status;
        if (status.isEmpty())
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        else
            QVERIFY2(shown.contains(status), qPrintable(shown));
        // A missing file is reported with its absolute path in the working folder, and start-up
        // does not create it.
        if (file == "<none>") {
            QVERIFY(shown.contains(QDir::current().absoluteFilePath(QStringLiteral("transmit.dat"))));
            QVERIFY(!QFile::exists(QStringLiteral("transmit.dat")));
        }
        // Field 1 of slot 3 is its PRESS hex identifier; with a missing or short file, slot 3 is
        // expected to keep "$".
        QCOMPARE(t.controller->table().working(3).pressHexId, file == taggedLines(80) ? QByteArray("s3f1") : QByteArray("$"));
    }

    // Each arrow click steps its own selection once and shows the name.
    void selectors_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("names");
        QTest::newRow("PRESS up") << "P+" << "s2f5/s1f7";
        // Selections wrap at both ends: down from 1 gives 10, so four RELEASE downs go 1, 10, 9,
        // 8, 7, and ten PRESS ups return to 1.
        QTest::newRow("PRESS down from 1") << "P-" << "s10f5/s1f7";
        QTest::newRow("RELEASE up twice") << "R+ R+" << "s1f5/s3f7";
        QTest::newRow("PRESS 3 and RELEASE 7") << "P+ P+ R- R- R- R-" << "s3f5/s7f7";
        QTest::newRow("PRESS round the ten") << "P+ P+ P+ P+ P+ P+ P+ P+ P+ P+" << "s1f5/s1f7";
    }
    void selectors()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, names);
        QVERIFY(writeCommandFile(taggedLines(80)));
        Terminal t;
        t.controller->startUp();
        for (const QString &c : clicks.split(QLatin1Char(' ')))
            t.arrow(c[0] == QLatin1Char('P') ? "PRESSUPDN" : "RELEASEUPDN", c[1] == QLatin1Char('+'));
        QCOMPARE(t.pressName() + QLatin1Char('/') + t.releaseName(), names);
    }

    // Mouse-down on Tx sends the PRESS command, mouse-up the RELEASE
    // command, whichever mouse button; the button has no click action.
    void txButton_data()
    {
        QTest::addColumn<QString>("events");   // d down, u up, 2 second press of a double click
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("pressText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left button") << "d u" << int(Qt::LeftButton) << "P" << "P@0 R@0";
        QTest::newRow("right button") << "d u" << int(Qt::RightButton) << "P" << "P@0 R@0";
        // The second press arrives as a double-click event and still sends PRESS, so a double
        // click gives two full PRESS and RELEASE pairs.
        QTest::newRow("double click") << "d u 2 u" << int(Qt::LeftButton) << "P" << "P@0 R@0 P@0 R@0";
        // Letting go at 100 ms, inside the 500 ms pause of A~5B, holds R until B has gone at 500;
        // held until 800, R goes at 800.
        QTest::newRow("let go during a pause") << "d u@100" << int(Qt::LeftButton) << "A~5B" << "A@0 B@500 R@500";
        QTest::newRow("held through the pause") << "d u@800" << int(Qt::LeftButton) << "A~5B"
                                                << "A@0 B@500 R@800";
    }
    void txButton()
    {
        QFETCH(QString, events);
        QFETCH(int, button);
        QFETCH(QString, pressText);
        QFETCH(QString, expected);
        Terminal t;
        t.controller->startUp();
        t.controller->table().working(1).pressText = pressText.toLatin1();
        t.controller->table().working(1).releaseText = "R";
        QSignalSpy clicked(t.tx(), &QPushButton::clicked);

        for (const QString &e : events.split(QLatin1Char(' '))) {
            const QStringList at = e.split(QLatin1Char('@'));
            const QEvent::Type type = at[0] == QLatin1String("d")   ? QEvent::MouseButtonPress
                                      : at[0] == QLatin1String("2") ? QEvent::MouseButtonDblClick
                                                                    : QEvent::MouseButtonRelease;
            // A token without @ is sent at once; one with @ is scheduled that many ms after start.
            // The lambda copies type and button because the loop variables end with each pass.
            if (at.size() == 1)
                t.mouse(type, Qt::MouseButton(button));
            else
                t.clock.at(t.start + at[1].toLongLong(), [&t, type, button] { t.mouse(type, Qt::MouseButton(button)); });
        }
        // Fires whatever scheduled events have not already run during a command's pause.
        t.clock.advance(2000);

        QCOMPARE(writeTimeline(t.port, t.start), expected);
        QCOMPARE(t.renderer.shown, t.port.writes);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!t.tx()->isDown());
    }

    // The editor opens modally from the menu and from the toolbar, on the
    // working set and the current selection; a slot stepped there shows on
    // the main window at once, and a Temp edit is what Tx sends next while
    // the file stays as it was.
    void editorOpens_data()
    {
        QTest::addColumn<bool>("fromToolbar");
        QTest::newRow("File menu") << false;
        QTest::newRow("toolbar") << true;
    }
    void editorOpens()
    {
        QFETCH(bool, fromToolbar);
        QVERIFY(writeCommandFile(taggedLines(80)));
        Terminal t;
        t.controller->startUp();
        t.arrow("PRESSUPDN", true);

        bool inspected = false;
        // Trigger opens the editor modally and blocks; this zero-time timer fires inside the
        // editor's event loop, so it can drive the editor and then close it.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<frmCommandEdit *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            QCOMPARE(editor->findChild<QLineEdit *>("txtPressCmdIndex")->text(), QStringLiteral("2"));
            QCOMPARE(editor->findChild<QLineEdit *>("PressCmdName")->text(), QStringLiteral("s2f5"));
            auto *arrows = editor->findChild<QWidget *>("ReleaseIndexUpDn");
            QTest::mouseClick(arrows->findChild<QToolButton *>("down"), Qt::LeftButton);
            // Stepping RELEASE down from 1 in the editor gives slot 10, and the main window shows
            // it while the editor is still open.
            QCOMPARE(t.releaseName(), QStringLiteral("s10f7"));
            auto *text = editor->findChild<CommandTextBox *>("PressCmd");
            text->clear();
            QTest::keyClicks(text, QStringLiteral("NEW"));
            // TempSavePress changes only the working set, as the file comparison at the end
            // confirms.
            QTest::mouseClick(editor->findChild<QPushButton *>("TempSavePress"), Qt::LeftButton);
            inspected = true;
            editor->close();
        });
        if (fromToolbar)
            t.window.toolbarButton(QStringLiteral("EditCommands"))->trigger();
        else
            t.window.menuItem(QStringLiteral("mnuCmdEdit"))->trigger();
        QVERIFY(inspected);
        QVERIFY(!QApplication::activeModalWidget());

        QCOMPARE(t.releaseName(), QStringLiteral("s10f7"));
        // Tx now sends slot 2's PRESS text as edited, NEW.
        t.mouse(QEvent::MouseButtonPress, Qt::LeftButton);
        QCOMPARE(t.port.writes, QList<QByteArray>{"NEW"});
        QCOMPARE(commandFileBytes(), taggedLines(80));
    }

private:
    std::unique_ptr<TempWorkingFolder> m_folder;
};

QTEST_MAIN(TestCommandController)
#include "tst_commandcontroller.moc"
