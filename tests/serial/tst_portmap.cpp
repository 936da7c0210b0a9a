// Port numbers to devices: choices from "Velmora II.ini", system devices in
// their order, loop:// on Com16, and the messages of a number that maps to
// nothing usable.

#include "inifile.h"
#include "serial/portmap.h"
#include "base/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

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
};

namespace {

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
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    QFile::remove(iniPath());
}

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

void TestPortMap::numbersTakeChoicesThenSystemDevices()
{
    QFETCH(int, number);
    QFETCH(QString, device);
    QFETCH(bool, chosen);
    QVERIFY(writeIni("[Ports]\nCom2=/dev/ttyCustom\nCom9=/dev/ttyUSB2\n"));
    const PortMap map(devices({"/dev/ttyS11", "/dev/ttyUSB10", "/dev/ttyS2", "/dev/ttyACM3", "/dev/ttyUSB2",
                               "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
    QCOMPARE(map.device(number), device);
    QCOMPARE(map.isExplicit(number), chosen);
}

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
    QVERIFY(writeIni(ini));
    const PortMap map(QList<PortMap::SystemDevice>{});
    QString device = QStringLiteral("untouched");
    const Result r = map.resolve(number, &device);
    QVERIFY(!r.ok());
    for (const QString &m : mentions)
        QVERIFY2(r.error().contains(m), qPrintable(m + QStringLiteral(" not in: ") + r.error()));
    QVERIFY2(r.error().contains(iniPath()), qPrintable(r.error()));
    QCOMPARE(device, QStringLiteral("untouched"));

    QString loop;
    QVERIFY(map.resolve(16, &loop).ok());
    QCOMPARE(loop, QStringLiteral("loop://"));
}

void TestPortMap::choicesAreWrittenAndReadBack()
{
    QVERIFY(writeIni("[Ports]\nCom4=/dev/ttyOld\n"));
    PortMap map(devices({"/dev/ttyUSB0"}));
    map.setDevice(1, QStringLiteral("loop://"));
    map.setDevice(4, QString());
    map.setDevice(16, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(map.save().ok());

    const PortMap reread(devices({"/dev/ttyUSB0"}));
    QCOMPARE(reread.device(1), QStringLiteral("loop://"));
    QVERIFY(reread.isExplicit(1));
    QVERIFY(!reread.isExplicit(4));
    QCOMPARE(reread.device(16), QStringLiteral("/dev/ttyUSB0"));
    // The only system device is Com16's choice: no unset number takes it.
    QCOMPARE(reread.device(2), QString());

    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY2(text.contains("[Ports]") && text.contains("Com16=/dev/ttyUSB0") && !text.contains("Com4"), text.constData());
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
