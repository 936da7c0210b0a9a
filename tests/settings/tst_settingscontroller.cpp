/*
 * Tests the settings controller through the terminal window's menu items, toolbar and Properties
 * dialog, with a FakePort, ScriptedPrompts and a temporary store standing behind them. Each init
 * builds a fresh window and hands it, as the last argument, to a ConnectionController and a
 * SettingsController that share the same port, prompts, options and stores. Modal dialogs are
 * driven by onDialog, which queues a step before the action that shows the dialog. After each
 * action the tests compare the port's state, the menu marks and the prompts that were recorded.
 */
#include "base/terminaloptions.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmterminal.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "settings/optionsstore.h"
#include "settings/ui/settingscontroller.h"
#include "temporarystore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_SettingsController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensPropertiesDialog_data();
    void opensPropertiesDialog();
    void reopenShowsOpenItems_data();
    void reopenShowsOpenItems();
    void numberItems_data();
    void numberItems();
    void parityItem();
    void checkItemsFollowThePort_data();
    void checkItemsFollowThePort();
    void queries_data();
    void queries();

private:
    // Finds one of the window's menu actions by its object name.
    QAction *item(const char *name) { return m_window->menuItem(QLatin1String(name)); }
    // Runs fn on the dialog once it is shown modally.
    void onDialog(std::function<void(QDialog *)> fn);

    // Held by pointer so that init can build a fresh copy for every test function.
    std::unique_ptr<TemporaryStore> m_store;
    std::unique_ptr<OptionsStore> m_optionsStore;
    std::unique_ptr<FakePort> m_port;
    FakeClock m_clock;
    // Not owned here; the test never deletes it.
    ConnectionController *m_connection = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    TerminalOptions m_options;
    std::unique_ptr<frmTerminal> m_window;
    // Set by the queued step of onDialog, so a test can tell whether its dialog ever appeared.
    bool m_dialogSeen = false;
};

void tst_SettingsController::init()
{
    // The old window goes first, so nothing attached to it still refers to the port, prompts and
    // stores that are replaced on the next lines.
    m_window.reset();
    m_store = std::make_unique<TemporaryStore>();
    m_optionsStore = std::make_unique<OptionsStore>(*m_store);
    m_port = std::make_unique<FakePort>();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_options = TerminalOptions();
    m_window = std::make_unique<frmTerminal>();
    m_connection = new ConnectionController(m_window->connectionControls(), *m_port, m_clock, *m_prompts, m_options,
                                            *m_optionsStore, m_window.get());
    // Not kept anywhere; the tests reach it only through the window's menu items, toolbar and
    // dialog.
    new SettingsController(m_window->settingsControls(), *m_port, *m_prompts, *m_connection, m_options, *m_store,
                           *m_optionsStore, m_window.get());
    m_dialogSeen = false;
}

void tst_SettingsController::cleanup()
{
    // Destroys the window while the port, prompts and stores it refers to still exist.
    m_window.reset();
}

void tst_SettingsController::onDialog(std::function<void(QDialog *)> fn)
{
    // A zero-delay timer runs only when an event loop turns. The tests read their results right
    // after the trigger call, so this step has to run inside the dialog's own modal loop, and it
    // must be queued before that trigger.
    QTimer::singleShot(0, this, [this, fn] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // With no modal dialog shown, m_dialogSeen stays false, and every test that uses onDialog
        // checks that flag.
        if (!dialog)
            return;
        m_dialogSeen = true;
        // The step may close the dialog, for instance by clicking OK, or leave it open when the
        // controller keeps it up.
        fn(dialog);
        // Whatever the step did, the dialog must not outlive the test.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void tst_SettingsController::opensPropertiesDialog_data()
{
    QTest::addColumn<bool>("toolbar");
    QTest::newRow("menu item") << false;
    QTest::newRow("toolbar button") << true;
}

void tst_SettingsController::opensPropertiesDialog()
{
    QFETCH(bool, toolbar);
    QString title;
    bool modal = false;
    onDialog([&](QDialog *d) {
        title = d->windowTitle();
        modal = d->isModal();
        d->findChild<QComboBox *>("cboPort")->setCurrentIndex(4);
        QTest::mouseClick(d->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    });
    // Both paths must open the same modal dialog.
    if (toolbar)
        m_window->toolbarClick(QStringLiteral("Properties"));
    else
        item("mnuProperties")->trigger();

    QVERIFY(m_dialogSeen);
    QCOMPARE(title, QStringLiteral("CommPort Properties"));
    QVERIFY(modal);
    QCOMPARE(m_port->commPort(), 5);
}

void tst_SettingsController::reopenShowsOpenItems_data()
{
    QTest::addColumn<bool>("reopenFails");
    QTest::newRow("reopened") << false;
    QTest::newRow("reopen fails") << true;
}

// Moving an open port to a new number reopens it, and the window goes on
// showing it open with its connect timer running. A failed reopen shows the
// whole window closed.
void tst_SettingsController::reopenShowsOpenItems()
{
    QFETCH(bool, reopenFails);
    // The port starts closed, so this opens it and starts the connect timer.
    m_connection->togglePort();
    QVERIFY(m_port->portOpen());
    QVERIFY(m_window->connectTimer()->isActive());
    // With an "open" entry, FakePort refuses the reopen and reports this text.
    if (reopenFails)
        m_port->failures.insert(QStringLiteral("open"), QStringLiteral("Device or resource busy"));

    bool stillOpen = false;
    onDialog([&](QDialog *d) {
        d->findChild<QComboBox *>("cboPort")->setCurrentIndex(2);
        QTest::mouseClick(d->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
        // Read after the click: on a failed reopen the dialog stays up, and onDialog then rejects
        // it.
        stillOpen = d->isVisible();
    });
    item("mnuProperties")->trigger();

    QVERIFY(m_dialogSeen);
    const bool open = !reopenFails;
    QCOMPARE(stillOpen, reopenFails);
    QCOMPARE(m_port->portOpen(), open);
    // A failed reopen keeps the starting number 1, while a successful one applies index 2, which
    // is port 3.
    QCOMPARE(m_port->commPort(), reopenFails ? 1 : 3);
    QCOMPARE(item("mnuOpen")->isChecked(), open);
    QCOMPARE(item("mnuSendText")->isEnabled(), open);
    QCOMPARE(m_window->toolbarButton("TransmitTextFile")->isEnabled(), open);
    QCOMPARE(item("mnuHangUp")->isEnabled(), open);
    QCOMPARE(m_window->connectedPictureInFront(), open);
    QCOMPARE(m_window->connectTimer()->isActive(), open);
    // The status panel shows the settings only while the port is open, and an empty value after
    // the label when it is closed.
    QCOMPARE(m_window->statusPanel("Settings")->text(),
             open ? QStringLiteral("Settings: 9600,n,8,1") : QStringLiteral("Settings: "));
    // Only the failed reopen produces a message, and exactly one.
    QCOMPARE(m_prompts->messages().size(), reopenFails ? 1 : 0);
}

void tst_SettingsController::numberItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<int>("rThreshold");
    QTest::addColumn<int>("sThreshold");

    // Fractional answers round half to even: 2.5 gives 2 and 3.5 gives 4. The other columns hold
    // the untouched values, 0, 1 and 0.
    QTest::newRow("mnuInputLen") << "mnuInputLen" << "2.5" << "InputLen" << 2 << 1 << 0;
    QTest::newRow("mnuRThreshold") << "mnuRThreshold" << "3.5" << "RThreshold" << 0 << 4 << 0;
    QTest::newRow("mnuSThreshold") << "mnuSThreshold" << "12" << "SThreshold" << 0 << 1 << 12;
    // This row answers with an empty text, and every value keeps its starting value.
    QTest::newRow("cancel") << "mnuInputLen" << "" << "InputLen" << 0 << 1 << 0;
}

void tst_SettingsController::numberItems()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(int, inputLen);
    QFETCH(int, rThreshold);
    QFETCH(int, sThreshold);
    // Each queued answer is used by one prompt, and asked records every question put.
    m_prompts->inputs << answer;

    item(qPrintable(name))->trigger();

    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.first().title, title);
    QCOMPARE(m_port->inputLen(), inputLen);
    QCOMPARE(m_port->rThreshold(), rThreshold);
    QCOMPARE(m_port->sThreshold(), sThreshold);
}

void tst_SettingsController::parityItem()
{
    // The first answer keeps only its first character, so "XYZ" sets "X". The second, empty answer
    // clears the value.
    m_prompts->inputs << QStringLiteral("XYZ") << QString();
    item("mnuParRep")->trigger();
    QCOMPARE(m_port->parityReplace(), QStringLiteral("X"));
    item("mnuParRep")->trigger();
    QCOMPARE(m_port->parityReplace(), QString());
    // The second prompt offers the current value as its default.
    QCOMPARE(m_prompts->asked.at(1).defaultText, QStringLiteral("X"));
}

void tst_SettingsController::checkItemsFollowThePort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failing");   // FakePort operation refused on the second click

    QTest::newRow("mnuDTREnable") << "mnuDTREnable" << "dtr";
    QTest::newRow("mnubreakFrame") << "mnubreakFrame" << "break";
    QTest::newRow("mnuNullDiscard") << "mnuNullDiscard" << "nulldiscard";
}

void tst_SettingsController::checkItemsFollowThePort()
{
    QFETCH(QString, name);
    QFETCH(QString, failing);
    // Chooses the port getter by the item's name; any name other than the first two reads the
    // null-discard state.
    auto state = [&] {
        return name == QLatin1String("mnuDTREnable")    ? m_port->dtrEnable()
               : name == QLatin1String("mnubreakFrame") ? m_port->breakState()
                                                        : m_port->nullDiscard();
    };
    QAction *a = item(qPrintable(name));
    // "Turn Off Break/Frame Msg" keeps its mark in the options as well, where
    // the line-event handling reads it.
    auto optionFollows = [&] {
        // For the other two items there is no option to follow, so this always holds.
        return name != QLatin1String("mnubreakFrame") || m_options.breakFrameMessagesOff == a->isChecked();
    };
    QVERIFY(!a->isChecked());
    QVERIFY(optionFollows());

    a->trigger();
    QVERIFY(state());
    QVERIFY(a->isChecked());
    QVERIFY(optionFollows());

    // Refused: the mark goes back to what the port still does.
    m_port->failures.insert(failing, QStringLiteral("Device busy"));
    // The refused click leaves the port on and the mark checked, and it shows one message.
    a->trigger();
    QVERIFY(state());
    QVERIFY(a->isChecked());
    QVERIFY(optionFollows());
    QCOMPARE(m_prompts->messages().size(), 1);

    // With no refusals left, the third click turns the item off.
    m_port->failures.clear();
    a->trigger();
    QVERIFY(!state());
    QVERIFY(!a->isChecked());
    QVERIFY(optionFollows());
}

void tst_SettingsController::queries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("mnuHCD") << "mnuHCD" << "CDHolding = True";
    QTest::newRow("mnuHCTS") << "mnuHCTS" << "CTSHolding = False";
    QTest::newRow("mnuHDSR") << "mnuHDSR" << "DSRHolding = True";
}

void tst_SettingsController::queries()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    m_port->cd = true;
    m_port->cts = false;
    m_port->dsr = true;
    // The queries read the port's live lines, so the port is opened after they are set.
    QVERIFY(m_port->setPortOpen(true));

    item(qPrintable(name))->trigger();

    QCOMPARE(m_prompts->messages().size(), 1);
    QCOMPARE(m_prompts->messages().first().text, text);
    // Unlike the warnings, these answers show no icon.
    QCOMPARE(m_prompts->messages().first().icon, Prompts::Icon::None);
}

// QTEST_MAIN is needed rather than the guiless form, because the window and the dialogs are
// widgets.
QTEST_MAIN(tst_SettingsController)
#include "tst_settingscontroller.moc"
