#include "serial/mappedserialport.h"
#include "settings/ui/frmproperties.h"
#include "settings/lineoptions.h"
#include "base/settingsstore.h"
#include "settingsfixture.h"
#include "fakeclock.h"
#include "scriptedwaitbox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QList<PortMap::SystemDevice> oneAdapter()
{
    return {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART, serial A50285BI")}};
}

QList<PortMap::SystemDevice> noDevices()
{
    return {};
}

} // namespace

class tst_DeviceMap : public QObject, private SettingsFixture
{
    Q_OBJECT
private slots:
    void init();
    void showsDeviceOfSelectedNumber();
    void deviceState_data();
    void deviceState();
    void survivesRestart_data();
    void survivesRestart();
    void openingUsesChosenDevice();
    void remoteAddressIsCheckedAtOk_data();
    void remoteAddressIsCheckedAtOk();
    void dtrOnLoopbackShowsOnDsr();

private:
    void makeDialog(const frmProperties::DeviceLister &lister = &oneAdapter);
    QComboBox *box(const char *name) { return m_dialog->findChild<QComboBox *>(QLatin1String(name)); }
    QString stateText() { return m_dialog->findChild<QLabel *>("lblDeviceState")->text(); }
    void selectPort(int number);
    void typeDevice(const QString &text);
    void pickDevice(const QString &device);

    std::unique_ptr<frmProperties> m_dialog;
    FakeClock m_clock;
    ScriptedWaitBox m_waitBox;
};

void tst_DeviceMap::init()
{
    m_dialog.reset();
    resetFixture();
}

void tst_DeviceMap::makeDialog(const frmProperties::DeviceLister &lister)
{
    m_dialog = std::make_unique<frmProperties>(port(), m_prompts, m_display, m_options, nullptr, lister);
    m_dialog->show();
}

void tst_DeviceMap::selectPort(int number)
{
    QComboBox *port = box("cboPort");
    port->setFocus();
    QTest::keyClick(port, Qt::Key_Home);
    for (int i = 1; i < number; ++i)
        QTest::keyClick(port, Qt::Key_Down);
    QCOMPARE(port->currentIndex(), number - 1);
}

// Replaces the device text by typing, as the user does.
void tst_DeviceMap::typeDevice(const QString &text)
{
    QLineEdit *edit = box("cboDevice")->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Steps through the list with the arrow keys to the entry for device.
void tst_DeviceMap::pickDevice(const QString &device)
{
    QComboBox *b = box("cboDevice");
    const int target = b->findData(device);
    QVERIFY2(target >= 0, qPrintable(device));
    b->setFocus();
    for (int guard = 0; b->currentIndex() > target && guard < 100; ++guard)
        QTest::keyClick(b, Qt::Key_Up);
    for (int guard = 0; b->currentIndex() < target && guard < 100; ++guard)
        QTest::keyClick(b, Qt::Key_Down);
    QCOMPARE(b->currentIndex(), target);
}

void tst_DeviceMap::showsDeviceOfSelectedNumber()
{
    makeDialog();
    QCOMPARE(box("cboDevice")->currentText(), QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, serial A50285BI"));
    QVERIFY2(stateText().endsWith(" (chosen automatically)"), qPrintable(stateText()));

    selectPort(16);
    QCOMPARE(box("cboDevice")->currentText(), QStringLiteral("loop://"));
    QCOMPARE(stateText(), QStringLiteral("Present (chosen automatically)"));

    selectPort(2);
    QCOMPARE(box("cboDevice")->currentText(), QString());
    QCOMPARE(stateText(), QStringLiteral("No device: choose one or type a path"));
}

void tst_DeviceMap::deviceState_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");
    QTest::newRow("present") << "present" << "Present";
    QTest::newRow("in use") << "busy" << "In use by another program";
    QTest::newRow("absent") << "absent" << "Not present";
    QTest::newRow("loop://") << "loop" << "Present";
}

void tst_DeviceMap::deviceState()
{
    QFETCH(QString, kind);
    QFETCH(QString, state);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("velmora-dev-%1").arg(::getpid());
    QString device = dir.filePath(name);
    if (kind != QLatin1String("absent")) {
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Another program holds a device by its lock file, with its process id.
    QFile lock(QStringLiteral("/tmp/LCK..") + name);
    if (kind == QLatin1String("busy")) {
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(qint64(::getpid())) + '\n');
        lock.close();
    }
    if (kind == QLatin1String("loop"))
        device = QStringLiteral("loop://");

    makeDialog();
    selectPort(3);
    typeDevice(device);
    lock.remove();

    QCOMPARE(box("cboDevice")->currentText(), device);
    QCOMPARE(stateText(), state);
}

void tst_DeviceMap::survivesRestart_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed, OK") << true << true;
    QTest::newRow("from the list, OK") << true << false;
    QTest::newRow("typed, Cancel") << false << true;
}

void tst_DeviceMap::survivesRestart()
{
    QFETCH(bool, ok);
    QFETCH(bool, typed);

    makeDialog();
    selectPort(3);
    if (typed)
        typeDevice(QStringLiteral("/dev/ttyAMA7"));
    else
        pickDevice(QStringLiteral("/dev/ttyUSB0"));
    const QString chosen = typed ? QStringLiteral("/dev/ttyAMA7") : QStringLiteral("/dev/ttyUSB0");
    QTest::mouseClick(m_dialog->findChild<QPushButton *>(ok ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());

    QCOMPARE(storeText(*openSettingsStore(), QStringLiteral("Ports/Com3")), ok ? chosen : QString());
    // A new dialog reads the map afresh, as after a restart.
    makeDialog();
    selectPort(3);
    QCOMPARE(box("cboDevice")->lineEdit()->text(),
             ok ? (typed ? chosen : QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, serial A50285BI")) : QString());
    QCOMPARE(stateText().endsWith(" (chosen automatically)"), false);
}

void tst_DeviceMap::openingUsesChosenDevice()
{
    MappedSerialPort port(m_clock, m_waitBox, &noDevices);
    m_portUsed = &port;
    QVERIFY(port.setCommPort(2));
    QVERIFY(!port.setPortOpen(true));   // nothing is mapped to Com2 yet

    makeDialog(&noDevices);
    pickDevice(QStringLiteral("loop://"));
    box("cboSpeed")->setCurrentText(QStringLiteral("19200"));
    box("cboParity")->setCurrentText(QStringLiteral("Even"));
    box("cboDataBits")->setCurrentText(QStringLiteral("7"));
    box("cboStopBits")->setCurrentText(QStringLiteral("1.5"));
    QTest::mouseClick(m_dialog->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_prompts.asked.isEmpty());

    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QCOMPARE(port.deviceName(), QStringLiteral("Com2 (loop://)"));
    QCOMPARE(port.settings(), QStringLiteral("19200,e,7,1.5"));
    QCOMPARE(storeText(*openSettingsStore(), QStringLiteral("Properties/Settings")), QStringLiteral("19200,e,7,1.5"));
    QVERIFY(port.setPortOpen(false));
    m_dialog.reset();
    m_portUsed = m_port.get();
}

void tst_DeviceMap::remoteAddressIsCheckedAtOk_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");   // empty when OK goes through

    QTest::newRow("no port number")
        << "rfc2217://127.0.0.1" << "Not a valid address"
        << "The device for Com5, \"rfc2217://127.0.0.1\", is not a valid address: the port number is missing; "
           "write host:port. A remote port is written rfc2217://host:port, socket://host:port (an IPv6 address in "
           "brackets, as in rfc2217://[::1]:2217).";
    QTest::newRow("unknown kind") << "telnet://lab:23" << "Not a valid address"
                                  << "The device for Com5, \"telnet://lab:23\", is not a valid address: \"telnet://\" is "
                                     "not a kind of device this program knows; use rfc2217://, socket:// or loop://. A "
                                     "remote port is written rfc2217://host:port, socket://host:port (an IPv6 address "
                                     "in brackets, as in rfc2217://[::1]:2217).";
    QTest::newRow("RFC 2217, IPv6") << "rfc2217://[::1]:2217" << "Remote port (RFC 2217)" << "";
    QTest::newRow("raw") << "socket://lab-pi:4000" << "Remote port, data only (raw TCP)" << "";
}

// An address is judged as it is typed, and a bad one stops OK with a
// message that says what is wrong, before anything is stored.
void tst_DeviceMap::remoteAddressIsCheckedAtOk()
{
    QFETCH(QString, typed);
    QFETCH(QString, state);
    QFETCH(QString, message);

    makeDialog();
    selectPort(5);
    typeDevice(typed);
    QCOMPARE(stateText(), state);
    const QString why = m_dialog->findChild<QLabel *>("lblDeviceState")->toolTip();
    QCOMPARE(why.isEmpty(), message.isEmpty());
    if (!message.isEmpty())
        QVERIFY2(message.contains(why), qPrintable(why));

    m_prompts.answers << Prompts::Answer::Ok;
    QTest::mouseClick(m_dialog->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    if (message.isEmpty()) {
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(m_prompts.messages().isEmpty());
        QCOMPARE(storeText(*openSettingsStore(), QStringLiteral("Ports/Com5")), typed);
        return;
    }
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_prompts.messages().size(), 1);
    QCOMPARE(m_prompts.messages().first().text, message);
    QCOMPARE(m_prompts.messages().first().icon, Prompts::Icon::Warning);
    QCOMPARE(storeText(*openSettingsStore(), QStringLiteral("Ports/Com5")), QString());
    QCOMPARE(storedProperties(), QStringList({"", "", "", ""}));
}

// On the loopback device DTR is wired to DSR: the DSR query shows the
// DTR item's change.
void tst_DeviceMap::dtrOnLoopbackShowsOnDsr()
{
    MappedSerialPort port(m_clock, m_waitBox, &noDevices);
    m_portUsed = &port;
    QVERIFY(port.setCommPort(16));
    QVERIFY(port.setPortOpen(true));

    LineOptions options(port, m_prompts);
    options.query(LineOptions::Line::DSR);
    QCOMPARE(options.toggleDtr(), true);
    options.query(LineOptions::Line::DSR);
    QCOMPARE(options.toggleDtr(), false);
    options.query(LineOptions::Line::DSR);

    QStringList shown;
    for (const ScriptedPrompts::Question &q : m_prompts.messages())
        shown << q.text;
    QCOMPARE(shown, QStringList({"DSRHolding = False", "DSRHolding = True", "DSRHolding = False"}));
    QVERIFY(port.setPortOpen(false));
    m_portUsed = m_port.get();
}

QTEST_MAIN(tst_DeviceMap)
#include "tst_devicemap.moc"
