/*
 * Drives the properties dialog through its widgets the way a user does, and checks what it shows,
 * what OK changes and what Cancel or the close box leaves alone. Each test builds the dialog over
 * the fixture's port, prompts, display, options, store and device watcher, then reads results back
 * from those same objects. The choose and click helpers send real key and mouse events, so the
 * dialog is shown before it is used. Before every test the previous dialog is destroyed and the
 * fixture reset, so no test sees another's port state, stored file or prompt log.
 */
#include "settings/ui/frmproperties.h"
#include "base/settingsstore.h"
#include "fakedevicewatcher.h"
#include "settingsfixture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Collects every item's text in list order, so a whole combo box can be compared with one expected
// list.
QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class tst_frmProperties : public QObject, private SettingsFixture
{
    Q_OBJECT
private slots:
    void init();
    void layout();
    void showsPortValues_data();
    void showsPortValues();
    void okAppliesAndStores();
    void rejectedSettingsKeepDialogOpen();
    void cancelChangesNothing_data();
    void cancelChangesNothing();

private:
    frmProperties *makeDialog();
    QComboBox *box(const char *name) { return m_dialog->findChild<QComboBox *>(QLatin1String(name)); }
    QRadioButton *option(const char *name) { return m_dialog->findChild<QRadioButton *>(QLatin1String(name)); }
    void choose(const char *boxName, const QString &text);
    void click(const char *name);

    // Passed to each dialog at construction; the tests here do not touch it afterwards.
    FakeDeviceWatcher m_devices;
    // Owned by the test object, so a dialog left by a failed check is still destroyed at the next
    // init or at teardown.
    std::unique_ptr<frmProperties> m_dialog;
};

void tst_frmProperties::init()
{
    // The dialog goes first: it was built over the fixture's objects, so it is destroyed before
    // resetFixture changes their state.
    m_dialog.reset();
    resetFixture();
}

frmProperties *tst_frmProperties::makeDialog()
{
    m_dialog = std::make_unique<frmProperties>(port(), m_prompts, m_display, m_options, store(), m_devices);
    // Shown so that key and mouse clicks reach its widgets, and so isVisible can later tell
    // whether OK or Cancel closed it.
    m_dialog->show();
    return m_dialog.get();
}

// Picks an entry the way the user does: the list's own keys, not a setter.
void tst_frmProperties::choose(const char *boxName, const QString &text)
{
    QComboBox *b = box(boxName);
    QVERIFY(b);
    // findText gives -1 for a text the list lacks; the next check rejects that and names the text.
    const int target = b->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    b->setFocus();
    // Home puts the box on its first item, then one Down per step lands on the target index; for
    // example "19200", at index 8 of the speed list, takes eight Down presses.
    QTest::keyClick(b, Qt::Key_Home);
    for (int i = 0; i < target; ++i)
        QTest::keyClick(b, Qt::Key_Down);
    // Confirms that the key presses ended on the wanted entry.
    QCOMPARE(b->currentText(), text);
}

void tst_frmProperties::click(const char *name)
{
    // Looks up any button kind, so the same helper clicks push buttons and radio buttons.
    auto *w = m_dialog->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(w, name);
    QTest::mouseClick(w, Qt::LeftButton);
}

void tst_frmProperties::layout()
{
    makeDialog();
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("CommPort Properties"));
    auto *tabs = m_dialog->findChild<QTabWidget *>("tabSettings");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Properties"));
    auto *frame = m_dialog->findChild<QFrame *>("fraSettings");
    QVERIFY(frame);
    // The frame must sit inside the single tab, and every list and both buttons must sit inside
    // the frame.
    QVERIFY(tabs->widget(0)->isAncestorOf(frame));
    for (const char *name : {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits", "cmdOK", "cmdCancel"})
        QVERIFY2(frame->findChild<QWidget *>(QLatin1String(name)), name);

    // Only the count and both ends of the port list are checked here.
    QCOMPARE(entries(box("cboPort")).size(), 16);
    QCOMPARE(entries(box("cboPort")).first(), QStringLiteral("Com1"));
    QCOMPARE(entries(box("cboPort")).last(), QStringLiteral("Com16"));
    QCOMPARE(entries(box("cboSpeed")),
             QStringList({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400",
                          "56000", "57600", "115200", "128000", "256000"}));
    QCOMPARE(entries(box("cboDataBits")), QStringList({"4", "5", "6", "7", "8"}));
    QCOMPARE(entries(box("cboParity")), QStringList({"Even", "Odd", "None", "Mark", "Space"}));
    QCOMPARE(entries(box("cboStopBits")), QStringList({"1", "1.5", "2"}));
    // None of the lists accepts typed text, so only listed values can be chosen.
    for (const char *name : {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits"})
        QVERIFY2(!box(name)->isEditable(), name);

    const QStringList flow{"None", "Xon/Xoff", "RTS", "Xon/RTS"};
    // The radio buttons are named optFlow0 to optFlow3 in this order, so the digit matches the
    // handshaking number that showsPortValues expects to see checked.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(option(qPrintable(QStringLiteral("optFlow%1").arg(i)))->text(), flow[i]);
    QCOMPARE(option("optEcho0")->text(), QStringLiteral("Off"));
    QCOMPARE(option("optEcho1")->text(), QStringLiteral("On"));
    // OK is the default button, so Enter in the dialog accepts it.
    QVERIFY(m_dialog->findChild<QPushButton *>("cmdOK")->isDefault());
}

void tst_frmProperties::showsPortValues_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("echo");
    // The shown texts follow the order in which the test reads the boxes: port, speed, parity,
    // data bits, stop bits.
    QTest::addColumn<QStringList>("shown");   // port, speed, parity, data, stop
    QTest::addColumn<QString>("flowChecked");
    QTest::addColumn<QString>("echoChecked");

    // Port number n shows as Comn (16 gives Com16), handshaking n checks optFlown, and echo off
    // checks optEcho0.
    QTest::newRow("defaults") << "9600,n,8,1" << 1 << 0 << false
                              << QStringList{"Com1", "9600", "None", "8", "1"} << "optFlow0" << "optEcho0";
    QTest::newRow("1.5 stop bits") << "9600,n,8,1.5" << 16 << 2 << true
                                   << QStringList{"Com16", "9600", "None", "8", "1.5"} << "optFlow2" << "optEcho1";
    QTest::newRow("19200,e,7,1.5") << "19200,e,7,1.5" << 3 << 3 << false
                                   << QStringList{"Com3", "19200", "Even", "7", "1.5"} << "optFlow3" << "optEcho0";
    // Text the lists cannot show leaves those lists empty.
    QTest::newRow("speed not listed") << "31250,n,8,1" << 5 << 1 << false << QStringList{"Com5", "", "None", "8", "1"}
                                      << "optFlow1" << "optEcho0";
}

void tst_frmProperties::showsPortValues()
{
    QFETCH(QString, settings);
    QFETCH(int, commPort);
    QFETCH(int, handshaking);
    QFETCH(bool, echo);
    QFETCH(QStringList, shown);
    QFETCH(QString, flowChecked);
    QFETCH(QString, echoChecked);

    // A port of the test's own, so its settings, number and handshaking can be set before the
    // dialog reads them.
    auto port = std::make_unique<FakePort>();
    QVERIFY(port->setSettings(settings));
    QVERIFY(port->setCommPort(commPort));
    QVERIFY(port->setHandshaking(handshaking));
    // m_portUsed is switched to the local port before the dialog is made; it is switched back at
    // the end, because this port is freed when the function returns.
    m_portUsed = port.get();
    m_options.echoEnabled = echo;
    makeDialog();

    QStringList actual;
    for (const char *name : {"cboPort", "cboSpeed", "cboParity", "cboDataBits", "cboStopBits"})
        actual << box(name)->currentText();
    QCOMPARE(actual, shown);
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("optFlow%1").arg(i);
        QCOMPARE(option(qPrintable(name))->isChecked(), name == flowChecked);
    }
    QCOMPARE(option("optEcho0")->isChecked(), echoChecked == QLatin1String("optEcho0"));
    QCOMPARE(option("optEcho1")->isChecked(), echoChecked == QLatin1String("optEcho1"));
    // The dialog is destroyed before the local port it was built over goes out of scope.
    m_dialog.reset();
    m_portUsed = m_port.get();
}

void tst_frmProperties::okAppliesAndStores()
{
    makeDialog();
    // Every field differs from the defaults, so each stored value shows that a change was applied.
    choose("cboPort", "Com16");
    choose("cboSpeed", "19200");
    choose("cboParity", "Even");
    choose("cboDataBits", "7");
    choose("cboStopBits", "1.5");
    click("optFlow2");
    click("optEcho1");
    click("cmdOK");

    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
    // The port reports its settings text with a lower-case parity letter.
    QCOMPARE(m_port->settings(), QStringLiteral("19200,e,7,1.5"));
    QCOMPARE(m_port->commPort(), 16);
    QCOMPARE(m_port->handshaking(), 2);
    QVERIFY(m_options.echoEnabled);
    QCOMPARE(m_display.settingsPanel, QStringLiteral("Settings: 19200,e,7,1.5"));
    // Stored in the order settings, port number, handshaking, echo, with echo written as "True".
    QCOMPARE(storedProperties(), QStringList({"19200,e,7,1.5", "16", "2", "True"}));
    // An OK that goes through raises no question and no message.
    QVERIFY(m_prompts.asked.isEmpty());
}

void tst_frmProperties::rejectedSettingsKeepDialogOpen()
{
    // The port refuses exactly this text, with the upper-case parity letter in which the dialog
    // passes it.
    m_port->refusedSettings.insert(QStringLiteral("110,M,5,2"));
    makeDialog();
    choose("cboSpeed", "110");
    choose("cboParity", "Mark");
    choose("cboDataBits", "5");
    choose("cboStopBits", "2");
    click("cmdOK");

    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_prompts.messages().size(), 1);
    QCOMPARE(m_prompts.messages().first().text, QStringLiteral("Invalid property value"));
    // All four store entries stay empty, because a refused OK writes nothing.
    QCOMPARE(storedProperties(), QStringList({"", "", "", ""}));
    // The choices are still there to correct, and OK goes through then.
    QCOMPARE(box("cboSpeed")->currentText(), QStringLiteral("110"));
    // Changing only the stop bits is enough to make the text differ from the refused one.
    choose("cboStopBits", "1");
    click("cmdOK");
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    // Port and handshaking keep their defaults of 1 and 0, and echo is stored as "False".
    QCOMPARE(storedProperties(), QStringList({"110,m,5,1", "1", "0", "False"}));
}

void tst_frmProperties::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void tst_frmProperties::cancelChangesNothing()
{
    QFETCH(bool, closeBox);
    // The port is opened first so the test can see that neither closing path closes or reopens it:
    // openCount stays at 1.
    QVERIFY(m_port->setPortOpen(true));
    makeDialog();
    choose("cboPort", "Com9");
    choose("cboSpeed", "115200");
    choose("cboParity", "Odd");
    choose("cboDataBits", "7");
    choose("cboStopBits", "2");
    click("optFlow3");
    click("optEcho1");
    // close() reports true when the dialog lets itself be closed; both paths must end with the
    // Rejected result.
    if (closeBox)
        QVERIFY(m_dialog->close());
    else
        click("cmdCancel");

    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(m_port->settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(m_port->commPort(), 1);
    QCOMPARE(m_port->handshaking(), 0);
    QVERIFY(m_port->portOpen());
    QCOMPARE(m_port->openCount, 1);
    QVERIFY(!m_options.echoEnabled);
    // Nothing at all was sent to the display.
    QVERIFY(m_display.calls.isEmpty());
    QVERIFY(m_prompts.asked.isEmpty());
    // Cancelling does not even create the store file.
    QVERIFY(!QFile::exists(store().fileName()));
}

QTEST_MAIN(tst_frmProperties)
#include "tst_frmproperties.moc"
