/*
 * Tests how the properties dialog maps each numbered port to a device. It drives frmProperties
 * with real key presses and clicks, while a FakeDeviceWatcher supplies the device list and a
 * per-test store keeps what OK writes. init resets the fixture, and makeDialog builds a fresh
 * dialog and watcher, so each test starts clean. Some tests build a MappedSerialPort over the same
 * store and point m_portUsed at it, so the dialog and the opening code share one map.
 * Pseudo-terminal pairs, temporary directories and a holder process give real nodes, links and
 * holders for the state label to judge.
 */
#include "serial/mappedserialport.h"
#include "settings/ui/frmproperties.h"
#include "settings/lineoptions.h"
#include "base/settingsstore.h"
#include "fakedevicewatcher.h"
#include "holderprocess.h"
#include "ptypair.h"
#include "serial/devicefacts.h"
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

// The default list: one adapter with no USB id and no stable name, so its entry reads as path and
// description only, as showsDeviceOfSelectedNumber expects.
QList<PortMap::SystemDevice> oneAdapter()
{
    return {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART, serial A50285BI"), QString(), QString()}};
}

QList<PortMap::SystemDevice> noDevices()
{
    return {};
}

QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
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
    void listFollowsDevicesComingAndGoing();
    void stableNameIsStoredAndFollowsTheDevice();
    void survivesRestart_data();
    void survivesRestart();
    void openingUsesChosenDevice();
    void remoteAddressIsCheckedAtOk_data();
    void remoteAddressIsCheckedAtOk();
    void dtrOnLoopbackShowsOnDsr();

private:
    void makeDialog(const QList<PortMap::SystemDevice> &devices = oneAdapter());
    QComboBox *box(const char *name) { return m_dialog->findChild<QComboBox *>(QLatin1String(name)); }
    QString stateText() { return m_dialog->findChild<QLabel *>("lblDeviceState")->text(); }
    void selectPort(int number);
    void typeDevice(const QString &text);
    void pickDevice(const QString &device);

    // Replaced by each makeDialog, so setDevices always reaches the watcher of the dialog now
    // open.
    std::unique_ptr<FakeDeviceWatcher> m_devices;
    std::unique_ptr<frmProperties> m_dialog;
    FakeClock m_clock;
    ScriptedWaitBox m_waitBox;
};

void tst_DeviceMap::init()
{
    // The dialog was constructed with the fixture's port, store, display and prompts, so it goes
    // before resetFixture replaces them.
    m_dialog.reset();
    resetFixture();
}

void tst_DeviceMap::makeDialog(const QList<PortMap::SystemDevice> &devices)
{
    // Dropped before its watcher is replaced. show() is needed so key and mouse events reach the
    // widgets and isVisible can tell a closed dialog from one that stayed open.
    m_dialog.reset();
    m_devices = std::make_unique<FakeDeviceWatcher>(devices);
    m_dialog = std::make_unique<frmProperties>(port(), m_prompts, m_display, m_options, store(), *m_devices);
    m_dialog->show();
}

void tst_DeviceMap::selectPort(int number)
{
    QComboBox *port = box("cboPort");
    // Home goes to index 0 and each Down moves one further, so number 3 ends at index 2. The
    // comparison fails the test if the list is too short to get there.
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
    // Selecting all and erasing first makes the typed text replace the old text instead of joining
    // it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Steps through the list with the arrow keys to the entry for device.
void tst_DeviceMap::pickDevice(const QString &device)
{
    QComboBox *b = box("cboDevice");
    // Looks the device up in the item data, not the shown text, so a path or stable name finds its
    // entry even though the text adds a description. Each loop stops after 100 presses if the
    // index stops moving.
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
    // Before any choice, the dialog's first port takes the only adapter by itself, and the label
    // marks this.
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
    // %1 stands for the pseudo-terminal that plays the device.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");
    QTest::newRow("present") << "present" << "Present";
    // In the lock row the holder process only has its id written to the lock file. In the held row
    // it is given the node's path. Both rows expect the same label.
    QTest::newRow("in use, lock file") << "lock" << "In use by sleep";
    QTest::newRow("in use, no lock file") << "held" << "In use by sleep";
    QTest::newRow("held by this program") << "here" << "In use by this program";
    QTest::newRow("held by this program, by a link") << "here, link" << "In use by this program";
    // A link is judged by where it leads: %1 is filled in with the pty's node at the check.
    QTest::newRow("a link") << "link" << "Present: now %1";
    QTest::newRow("absent") << "absent" << "Not present";
    QTest::newRow("a file") << "file" << "Not a serial device";
    QTest::newRow("a folder") << "folder" << "Not a serial device";
    QTest::newRow("/dev/null") << "null" << "Not a serial device";
    QTest::newRow("loop://") << "loop" << "Present";
}

void tst_DeviceMap::deviceState()
{
    QFETCH(QString, kind);
    QFETCH(QString, state);

    // Every row gets a pty and a link to it, even rows that never use them.
    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString device = pty.slavePath();
    const QString link = dir.filePath(QStringLiteral("adapter"));
    QVERIFY(QFile::link(pty.slavePath(), link));
    std::unique_ptr<HolderProcess> holder;
    // Another program holds a device by its lock file, with its process id.
    QFile lock(QStringLiteral("/tmp/") + DeviceFacts::lockName(pty.slavePath()));
    if (kind == QLatin1String("lock")) {
        holder = std::make_unique<HolderProcess>();
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(holder->pid()) + '\n');
        lock.close();
    } else if (kind == QLatin1String("held")) {
        holder = std::make_unique<HolderProcess>(pty.slavePath());
    } else if (kind.startsWith(QLatin1String("here"))) {
        // Opens the fixture's fake port on the pty's node. The "here, link" row then types the
        // link, and the label must still see the port as this program's.
        m_port->openedPath = pty.slavePath();
        QVERIFY(m_port->setPortOpen(true));
    }
    // The holder must still be running when the dialog looks, or the in-use rows would test
    // nothing.
    QVERIFY(!holder || holder->isRunning());
    // endsWith also catches "here, link", so that row types the link too.
    if (kind.endsWith(QLatin1String("link")))
        device = link;
    else if (kind == QLatin1String("absent"))
        device = dir.filePath(QStringLiteral("unplugged"));
    else if (kind == QLatin1String("file"))
        device = dir.filePath(QStringLiteral("adapter.txt"));
    else if (kind == QLatin1String("folder"))
        device = dir.path();
    else if (kind == QLatin1String("null"))
        device = QStringLiteral("/dev/null");
    else if (kind == QLatin1String("loop"))
        device = QStringLiteral("loop://");
    if (kind == QLatin1String("file")) {
        QFile f(device);
        // Only the file row creates the file. It closes when f leaves scope, leaving an empty
        // regular file.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    makeDialog();
    selectPort(3);
    typeDevice(device);
    // The checks come after the lock file is gone, so the lock row expects the label that was set
    // while the text was typed. For rows without a lock file, remove finds nothing.
    lock.remove();

    QCOMPARE(box("cboDevice")->currentText(), device);
    // %1 is replaced only in the link row's state.
    QCOMPARE(stateText(), state.contains(QLatin1String("%1")) ? state.arg(pty.slavePath()) : state);
}

void tst_DeviceMap::listFollowsDevicesComingAndGoing()
{
    const PortMap::SystemDevice ftdi{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART, serial A50285BI"),
                                     QStringLiteral("0403:6001"),
                                     QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")};
    const PortMap::SystemDevice acm{QStringLiteral("/dev/ttyACM0"), QString(), QStringLiteral("2341:0043"), QString()};
    const PortMap::SystemDevice uart{QStringLiteral("/dev/ttyS4"), QString(), QString(), QString()};
    // The entry shows the description, then "USB" and the id. The stable name is not shown; the
    // ACM entry has an id only, and the bare UART shows just its path.
    const QString ftdiEntry = QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, serial A50285BI, USB 0403:6001");
    const QString acmEntry = QStringLiteral("/dev/ttyACM0 — USB 2341:0043");

    makeDialog(noDevices());
    QComboBox *b = box("cboDevice");
    QCOMPARE(entries(b), QStringList({"loop://"}));
    QCOMPARE(b->currentText(), QString());
    QCOMPARE(stateText(), QStringLiteral("No device: choose one or type a path"));

    // Plugged in while the dialog is open: Com1, which has no choice, takes it.
    m_devices->setDevices({ftdi});
    QCOMPARE(entries(b), QStringList({ftdiEntry, "loop://"}));
    QCOMPARE(b->currentText(), ftdiEntry);
    QVERIFY2(stateText().endsWith(QLatin1String(" (chosen automatically)")), qPrintable(stateText()));

    m_devices->setDevices({uart, acm, ftdi});
    QCOMPARE(entries(b), QStringList({ftdiEntry, acmEntry, "/dev/ttyS4", "loop://"}));

    // What the user is typing stays as it is while the list changes.
    selectPort(3);
    // Number 3 shows /dev/ttyS4 although nothing is stored for it.
    QCOMPARE(b->currentText(), QStringLiteral("/dev/ttyS4"));
    typeDevice(QStringLiteral("/dev/ttyAMA"));
    QLineEdit *edit = b->lineEdit();
    // A cursor in mid-text lets the check see that the edit was neither rewritten nor moved by the
    // list change.
    edit->setCursorPosition(5);
    m_devices->setDevices({acm});
    QCOMPARE(entries(b), QStringList({acmEntry, "loop://"}));
    QCOMPARE(edit->text(), QStringLiteral("/dev/ttyAMA"));
    QCOMPARE(edit->cursorPosition(), 5);
    // The typed path is not among the devices now, so it is judged Not present.
    QCOMPARE(stateText(), QStringLiteral("Not present"));

    // Pulled out: Com1 takes the device that is left.
    selectPort(1);
    // Port 1 had the FTDI adapter, which has just gone.
    QCOMPARE(b->currentText(), acmEntry);
}

// Choosing an adapter that has a stable name stores that name; the adapter,
// plugged in again and given another device node, is still the one Com3
// opens, and the dialog shows where the name leads now.
void tst_DeviceMap::stableNameIsStoredAndFollowsTheDevice()
{
    QTemporaryDir byId;   // stands in for /dev/serial/by-id
    QVERIFY(byId.isValid());
    const QString name = byId.filePath(QStringLiteral("usb-Velmora_Test_Adapter_0001-if00-port0"));
    // Points the link at the given pty and lets withStableNames fill in the stable name from the
    // byId folder. It returns an empty list if the link can't be made, so the size check below
    // fails.
    auto plugIn = [&](const PtyPair &pty) {
        QFile::remove(name);
        if (!QFile::link(pty.slavePath(), name))
            return QList<PortMap::SystemDevice>();
        return PortMap::withStableNames({{pty.slavePath(), QStringLiteral("Test Adapter, serial 0001"),
                                          QStringLiteral("0403:6001"), QString()}},
                                        byId.path());
    };
    auto first = std::make_unique<PtyPair>();
    QVERIFY(first->isValid());
    QList<PortMap::SystemDevice> devices = plugIn(*first);
    QCOMPARE(devices.size(), qsizetype(1));
    QCOMPARE(devices.first().stableName, name);

    makeDialog(devices);
    selectPort(3);
    // Picked by its stable name, the entry's data, while the shown text names the node the link
    // leads to now.
    pickDevice(name);
    QCOMPARE(box("cboDevice")->currentText(),
             first->slavePath() + QStringLiteral(" — Test Adapter, serial 0001, USB 0403:6001"));
    QCOMPARE(stateText(), QStringLiteral("Present: now ") + first->slavePath());
    QTest::mouseClick(m_dialog->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    // OK stores the stable name for Com3, not the node it led to.
    QCOMPARE(store().text(QStringLiteral("Ports/Com3")), name);

    // The lambda captures devices by reference, so each lookup sees whatever the test has put in
    // devices by then.
    MappedSerialPort port(m_clock, m_waitBox, store(), [&] { return devices; });
    QVERIFY(port.setCommPort(3));
    Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // The port reports the stable name, not the node.
    QCOMPARE(port.deviceName(), QStringLiteral("Com3 (%1)").arg(name));
    QVERIFY(port.output("one"));
    // What the port writes arrives on the other side of the first pty.
    QCOMPARE(first->read(3), QByteArray("one"));
    QVERIFY(port.setPortOpen(false));

    // Pulled out: the name leads nowhere.
    first.reset();
    // Cleared so the port's lambda sees no devices either.
    devices.clear();
    makeDialog(devices);
    selectPort(3);
    // With nothing present, the box shows the stored name itself.
    QCOMPARE(box("cboDevice")->currentText(), name);
    QCOMPARE(stateText(), QStringLiteral("Not present"));

    // Plugged in again, under another node, while the dialog is open.
    PtyPair second;
    QVERIFY(second.isValid());
    devices = plugIn(second);
    // The open dialog gets the new list through its watcher and shows the new node.
    m_devices->setDevices(devices);
    QCOMPARE(box("cboDevice")->currentText(),
             second.slavePath() + QStringLiteral(" — Test Adapter, serial 0001, USB 0403:6001"));
    QCOMPARE(stateText(), QStringLiteral("Present: now ") + second.slavePath());
    m_dialog.reset();

    // The same port object opens again; the lambda now returns the second pty's entry.
    opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QVERIFY(port.output("two"));
    QCOMPARE(second.read(3), QByteArray("two"));
    QVERIFY(port.setPortOpen(false));
}

void tst_DeviceMap::survivesRestart_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("typed");
    // Cancel is tried only with a typed path, since it must store nothing either way.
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

    // Cancel leaves Com3 unset.
    QCOMPARE(store().text(QStringLiteral("Ports/Com3")), ok ? chosen : QString());
    // A new dialog reads the map afresh, as after a restart.
    makeDialog();
    selectPort(3);
    // A path from the list comes back as its entry text, a typed one as typed. None of the three
    // is marked as chosen automatically, since a stored or empty choice is not an automatic one.
    QCOMPARE(box("cboDevice")->lineEdit()->text(),
             ok ? (typed ? chosen : QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, serial A50285BI")) : QString());
    QCOMPARE(stateText().endsWith(" (chosen automatically)"), false);
}

void tst_DeviceMap::openingUsesChosenDevice()
{
    MappedSerialPort port(m_clock, m_waitBox, store(), &noDevices);
    // The dialog below is then built on this port instead of the fixture's fake.
    m_portUsed = &port;
    QVERIFY(port.setCommPort(2));
    QVERIFY(!port.setPortOpen(true));   // nothing is mapped to Com2 yet

    // No selectPort here: the dialog starts at the port's own number, 2, as the device name
    // checked below shows.
    makeDialog(noDevices());
    pickDevice(QStringLiteral("loop://"));
    // setCurrentText sets each box directly, without keys.
    box("cboSpeed")->setCurrentText(QStringLiteral("19200"));
    box("cboParity")->setCurrentText(QStringLiteral("Even"));
    box("cboDataBits")->setCurrentText(QStringLiteral("7"));
    box("cboStopBits")->setCurrentText(QStringLiteral("1.5"));
    QTest::mouseClick(m_dialog->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    // OK goes through without asking anything.
    QVERIFY(m_prompts.asked.isEmpty());

    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QCOMPARE(port.deviceName(), QStringLiteral("Com2 (loop://)"));
    // Speed, parity letter, data bits and stop bits, joined by commas.
    QCOMPARE(port.settings(), QStringLiteral("19200,e,7,1.5"));
    QCOMPARE(store().text(QStringLiteral("Properties/Settings")), QStringLiteral("19200,e,7,1.5"));
    QVERIFY(port.setPortOpen(false));
    // The dialog goes, and m_portUsed is pointed back at the fixture's fake before the local port
    // goes out of scope.
    m_dialog.reset();
    m_portUsed = m_port.get();
}

void tst_DeviceMap::remoteAddressIsCheckedAtOk_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");   // empty when OK goes through

    // For each bad row, the tooltip must be part of this message.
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
    // The state's tooltip says what is wrong with a bad address in full,
    // and shows a good one as stored.
    const QString tip = m_dialog->findChild<QLabel *>("lblDeviceState")->toolTip();
    if (message.isEmpty())
        QCOMPARE(tip, typed);
    else
        QVERIFY2(tip != typed && message.contains(tip), qPrintable(tip));

    // Queued so that the warning, if one is shown, gets an answer and the click returns.
    m_prompts.answers << Prompts::Answer::Ok;
    QTest::mouseClick(m_dialog->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    if (message.isEmpty()) {
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(m_prompts.messages().isEmpty());
        QCOMPARE(store().text(QStringLiteral("Ports/Com5")), typed);
        return;
    }
    // A bad address keeps the dialog open.
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_prompts.messages().size(), 1);
    QCOMPARE(m_prompts.messages().first().text, message);
    QCOMPARE(m_prompts.messages().first().icon, Prompts::Icon::Warning);
    QCOMPARE(store().text(QStringLiteral("Ports/Com5")), QString());
    // None of the four properties is written either.
    QCOMPARE(storedProperties(), QStringList({"", "", "", ""}));
}

// On the loopback device DTR is wired to DSR: the DSR query shows the
// DTR item's change.
void tst_DeviceMap::dtrOnLoopbackShowsOnDsr()
{
    MappedSerialPort port(m_clock, m_waitBox, store(), &noDevices);
    m_portUsed = &port;
    QVERIFY(port.setCommPort(16));
    QVERIFY(port.setPortOpen(true));

    LineOptions options(port, m_prompts);
    options.query(LineOptions::Line::DSR);
    // DSR starts False. toggleDtr returns the new DTR state, and each following query shows DSR
    // having followed it.
    QCOMPARE(options.toggleDtr(), true);
    options.query(LineOptions::Line::DSR);
    QCOMPARE(options.toggleDtr(), false);
    options.query(LineOptions::Line::DSR);

    QStringList shown;
    for (const ScriptedPrompts::Question &q : m_prompts.messages())
        shown << q.text;
    QCOMPARE(shown, QStringList({"DSRHolding = False", "DSRHolding = True", "DSRHolding = False"}));
    QVERIFY(port.setPortOpen(false));
    // Pointed back at the fixture's fake before the local port goes out of scope.
    m_portUsed = m_port.get();
}

QTEST_MAIN(tst_DeviceMap)
#include "tst_devicemap.moc"
