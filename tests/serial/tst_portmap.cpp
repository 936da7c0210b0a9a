// Port numbers to devices: choices from "Velmora II.ini", system devices in
// their order, loop:// on Com16, and the messages of a number that maps to
// nothing usable.

#include "serial/portmap.h"
#include "temporarystore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot in turn, and calls init() before each one.
class TestPortMap : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void numbersTakeChoicesThenSystemDevices_data();
    void numbersTakeChoicesThenSystemDevices();
    void unusableNumbersSayHowToMapOne_data();
    void unusableNumbersSayHowToMapOne();
    void choicesAreWrittenAndReadBack();
    void handWrittenPathWithACommaIsKept();
    void handEditTakesEffectAtTheNextMap();
    void labels_data();
    void labels();
    void stableNamesComeFromTheirFolder();

private:
    // Replaced by init() before every test, so a settings file written by one test never reaches
    // the next.
    std::unique_ptr<TemporaryStore> m_store;
};

namespace {

// Builds system devices that know only their paths, with description, USB id and stable name left
// empty, so each device's choice() is its path (as checked for ttyACM0 in
// stableNamesComeFromTheirFolder).
QList<PortMap::SystemDevice> devices(const QStringList &paths)
{
    QList<PortMap::SystemDevice> out;
    for (const QString &p : paths)
        out.append({p, QString(), QString(), QString()});
    return out;
}

} // namespace

void TestPortMap::init()
{
    m_store = std::make_unique<TemporaryStore>();
}

// The system list given to the map below is out of order on purpose. These rows expect numbers
// left unchosen to take the devices in this order: USB, then ACM, then AMA, then S. Within each
// group the devices go by number, so ttyS2 comes before ttyS11.
void TestPortMap::numbersTakeChoicesThenSystemDevices_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("chosen");

    // Com2 and Com9 are chosen; /dev/ttyUSB2 is Com9's, so no other number takes it.
    QTest::newRow("Com1") << 1 << "/dev/ttyUSB1" << false;
    QTest::newRow("Com2") << 2 << "/dev/ttyCustom" << true;
    QTest::newRow("Com3") << 3 << "/dev/ttyUSB10" << false;
    QTest::newRow("Com4") << 4 << "/dev/ttyACM0" << false;
    QTest::newRow("Com5") << 5 << "/dev/ttyACM3" << false;
    QTest::newRow("Com6") << 6 << "/dev/ttyAMA0" << false;
    QTest::newRow("Com7") << 7 << "/dev/ttyS0" << false;
    QTest::newRow("Com8") << 8 << "/dev/ttyS2" << false;
    QTest::newRow("Com9") << 9 << "/dev/ttyUSB2" << true;
    QTest::newRow("Com10") << 10 << "/dev/ttyS11" << false;
    QTest::newRow("Com11") << 11 << "" << false;
    QTest::newRow("Com15") << 15 << "" << false;
    QTest::newRow("Com16") << 16 << "loop://" << false;
}

// The file is written again for every row, and a new map is built for each row.
void TestPortMap::numbersTakeChoicesThenSystemDevices()
{
    QFETCH(int, number);
    QFETCH(QString, device);
    QFETCH(bool, chosen);
    // Must come before the PortMap is built, since a map reads the file when it is constructed and
    // does not read it again later.
    QVERIFY(m_store->writeFile("[Ports]\nCom2=/dev/ttyCustom\nCom9=/dev/ttyUSB2\n"));
    const PortMap map(*m_store, devices({"/dev/ttyS11", "/dev/ttyUSB10", "/dev/ttyS2", "/dev/ttyACM3", "/dev/ttyUSB2",
                               "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
    QCOMPARE(map.device(number), device);
    QCOMPARE(map.isExplicit(number), chosen);
}

// One row gives a chosen path that is not among the present devices, the other gives no choice and
// no system devices. Both messages must name the number, the [Ports] section, the file and Port
// Properties.
void TestPortMap::unusableNumbersSayHowToMapOne_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("mentions");

    QTest::newRow("mapped to a missing device")
        << QByteArray("[Ports]\nCom3=/dev/ttyVelmoraMissing\n") << 3
        << QStringList{"/dev/ttyVelmoraMissing", "not present", "Com3", "[Ports]", "\"Velmora II.ini\"", "Port Properties"};
    QTest::newRow("nothing mapped, no system devices")
        << QByteArray() << 5
        << QStringList{"No device is mapped to Com5", "[Ports]", "\"Velmora II.ini\"", "Port Properties"};
}

void TestPortMap::unusableNumbersSayHowToMapOne()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, number);
    QFETCH(QStringList, mentions);
    QVERIFY(m_store->writeFile(ini));
    // No system devices at all, so Com5 has nothing to fall back on and Com3's chosen path counts
    // as not present.
    const PortMap map(*m_store, QList<PortMap::SystemDevice>{});
    // A sentinel value: a failed resolve must leave the out-parameter as it was.
    QString device = QStringLiteral("untouched");
    const Result r = map.resolve(number, &device);
    QVERIFY(!r.ok());
    for (const QString &m : mentions)
        QVERIFY2(r.error().contains(m), qPrintable(m + QStringLiteral(" not in: ") + r.error()));
    // Besides the file's name, the message must also give the store's full path.
    QVERIFY2(r.error().contains(m_store->path()), qPrintable(r.error()));
    QCOMPARE(device, QStringLiteral("untouched"));

    QString loop;
    QVERIFY(map.resolve(16, &loop).ok());
    QCOMPARE(loop, QStringLiteral("loop://"));
}

void TestPortMap::choicesAreWrittenAndReadBack()
{
    QVERIFY(m_store->writeFile("[Ports]\nCom4=/dev/ttyOld\n"));
    PortMap map(*m_store, devices({"/dev/ttyUSB0"}));
    map.setDevice(1, QStringLiteral("loop://"));
    map.setDevice(4, QString());
    map.setDevice(16, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(map.save().ok());

    const PortMap reread(*m_store, devices({"/dev/ttyUSB0"}));
    QCOMPARE(reread.device(1), QStringLiteral("loop://"));
    QVERIFY(reread.isExplicit(1));
    QVERIFY(!reread.isExplicit(4));
    QCOMPARE(reread.device(16), QStringLiteral("/dev/ttyUSB0"));
    // The only system device is Com16's choice: no unset number takes it.
    QCOMPARE(reread.device(2), QString());

    QFile f(m_store->path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The saved text must hold the section and Com16's line, and must have no Com4 entry at all.
    QVERIFY2(text.contains("[Ports]") && text.contains("Com16=/dev/ttyUSB0") && !text.contains("Com4"), text.constData());
}

// Found by fuzzing: the settings reader splits an unquoted value at its
// commas, and the path read as nothing, so the number took a system device.
void TestPortMap::handWrittenPathWithACommaIsKept()
{
    QVERIFY(m_store->writeFile("[Ports]\nCom2=/dev/serial/by-id/usb-FTDI,_cable\n"));
    const PortMap map(*m_store, devices({"/dev/ttyUSB0"}));
    QCOMPARE(map.device(2), QStringLiteral("/dev/serial/by-id/usb-FTDI,_cable"));
    QVERIFY(map.isExplicit(2));
    // Com1 still takes /dev/ttyUSB0, because Com2's choice is a different path.
    QCOMPARE(map.device(1), QStringLiteral("/dev/ttyUSB0"));
}

// A hand edit of the file while the program runs takes effect at the next
// map, as at the next Port Open; a damaged edit is repaired and kept first.
void TestPortMap::handEditTakesEffectAtTheNextMap()
{
    QVERIFY(m_store->writeFile("[Ports]\nCom2=/dev/ttyFirst\n"));
    const PortMap before(*m_store, devices({}));
    QCOMPARE(before.device(2), QStringLiteral("/dev/ttyFirst"));

    // The Com3 value opens a quote it never closes. The map is expected to keep that value as
    // written, quote included, and a copy of the file with ".unreadable" added to its name must
    // appear beside it.
    QVERIFY(m_store->writeFile("[Ports]\nCom2=/dev/ttyEditedByHand\nCom3=\"/dev/ttyUnclosed\n"));
    const PortMap after(*m_store, devices({}));
    QCOMPARE(after.device(2), QStringLiteral("/dev/ttyEditedByHand"));
    QCOMPARE(after.device(3), QStringLiteral("\"/dev/ttyUnclosed"));
    QVERIFY(QFile::exists(m_store->path() + QStringLiteral(".unreadable")));

    // Nothing changed on disk since: the same map again.
    const PortMap again(*m_store, devices({}));
    QCOMPARE(again.device(2), QStringLiteral("/dev/ttyEditedByHand"));
    // The key "Ports/Com4" is the Com4 entry of the [Ports] section. A map built after write()
    // sees it.
    m_store->store().setText(QStringLiteral("Ports/Com4"), QStringLiteral("/dev/ttyWritten"));
    QVERIFY(m_store->store().write());
    QCOMPARE(PortMap(*m_store, devices({})).device(4), QStringLiteral("/dev/ttyWritten"));
}

// Expected labels are the path, then an em dash, then the description and "USB <id>" joined by ",
// ". Empty parts are dropped, and when nothing is known the label is only the path.
void TestPortMap::labels_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("usbId");
    QTest::addColumn<QString>("label");
    QTest::newRow("USB, described") << "FT232R USB UART, serial A50285BI" << "0403:6001"
                                    << "/dev/ttyX — FT232R USB UART, serial A50285BI, USB 0403:6001";
    QTest::newRow("USB only") << "" << "2341:0043" << "/dev/ttyX — USB 2341:0043";
    QTest::newRow("described only") << "16550A UART" << "" << "/dev/ttyX — 16550A UART";
    QTest::newRow("nothing known") << "" << "" << "/dev/ttyX";
}

void TestPortMap::labels()
{
    QFETCH(QString, description);
    QFETCH(QString, usbId);
    QFETCH(QString, label);
    const PortMap::SystemDevice d{QStringLiteral("/dev/ttyX"), description, usbId, QStringLiteral("/dev/serial/by-id/x")};
    QCOMPARE(d.label(), label);
    // With a stable name set, choice() gives that name and not the path.
    QCOMPARE(d.choice(), QStringLiteral("/dev/serial/by-id/x"));
}

// Links in the folder name the devices they lead to; a device chosen by its
// stable name is no other number's.
void TestPortMap::stableNamesComeFromTheirFolder()
{
    QTemporaryDir dev, byId;   // stand in for /dev and /dev/serial/by-id
    QVERIFY(dev.isValid() && byId.isValid());
    // Empty files are enough here, since the links only need their targets to exist.
    for (const char *node : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) {
        QFile f(dev.filePath(QLatin1String(node)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString first = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    const QString second = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_B70112CD-if00-port0"));
    // The names cross over: the name that sorts first leads to ttyUSB1. The test therefore expects
    // stable names to follow link targets, not name order.
    QVERIFY(QFile::link(dev.filePath(QStringLiteral("ttyUSB1")), first));
    QVERIFY(QFile::link(dev.filePath(QStringLiteral("ttyUSB0")), second));
    // A second link to the same device, later by name, and one to a device that is gone.
    QVERIFY(QFile::link(dev.filePath(QStringLiteral("ttyUSB0")), byId.filePath(QStringLiteral("usb-z-other-name"))));
    // This link leads to a file that does not exist, so it must add no fourth entry.
    QVERIFY(QFile::link(dev.filePath(QStringLiteral("ttyUSB7")), byId.filePath(QStringLiteral("usb-gone-if00-port0"))));

    const QList<PortMap::SystemDevice> found = PortMap::withStableNames(
        devices({dev.filePath(QStringLiteral("ttyUSB0")), dev.filePath(QStringLiteral("ttyUSB1")),
                 dev.filePath(QStringLiteral("ttyACM0"))}),
        byId.path());
    // The result keeps the input devices, in their input order, and adds only the stable names.
    QCOMPARE(found.size(), qsizetype(3));
    QCOMPARE(found[0].stableName, second);
    QCOMPARE(found[1].stableName, first);
    QCOMPARE(found[2].stableName, QString());
    QCOMPARE(found[2].choice(), dev.filePath(QStringLiteral("ttyACM0")));

    // Com5 is chosen by ttyUSB1's stable name, so ttyUSB1 goes to no other number. Unset numbers
    // then get plain paths: Com1 ttyUSB0, Com2 ttyACM0, and Com3 nothing.
    QVERIFY(m_store->writeFile("[Ports]\nCom5=" + first.toUtf8() + "\n"));
    const PortMap map(*m_store, found);
    QCOMPARE(map.device(5), first);
    QCOMPARE(map.device(1), dev.filePath(QStringLiteral("ttyUSB0")));
    QCOMPARE(map.device(2), dev.filePath(QStringLiteral("ttyACM0")));
    QCOMPARE(map.device(3), QString());
    QString resolved;
    // Resolving a number chosen by stable name gives back the link path exactly as written in the
    // file.
    QVERIFY(map.resolve(5, &resolved).ok());
    QCOMPARE(resolved, first);
}

// Runs the tests under a QCoreApplication, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
