// Addresses of remote ports as the user types them and the port map keeps
// them: what is taken, what is refused, and what the message says.

#include "temporarystore.h"
#include "readfile.h"
#include "serial/deviceurl.h"
#include "serial/portmap.h"

#include <QFile>
#include <QtTest>

class TestDeviceUrl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void portMapStoresOnlyValidAddresses();
    void openingABadAddressFromTheIniFileSaysWhatIsWrong();

private:
    std::unique_ptr<TemporaryStore> m_store;
};

void TestDeviceUrl::init()
{
    m_store = std::make_unique<TemporaryStore>();
}

// Each row gives text the parser must accept, then the kind, host and port it must find, and the
// form text() writes back. The written form may differ from what was typed.
void TestDeviceUrl::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("written");

    // The plainest form: a dotted IPv4 host and the rfc2217 scheme. It is written back unchanged.
    QTest::newRow("IPv4") << "rfc2217://127.0.0.1:2217" << true << "127.0.0.1" << 2217 << "rfc2217://127.0.0.1:2217";
    QTest::newRow("raw") << "socket://192.168.1.20:4000" << false << "192.168.1.20" << 4000 << "socket://192.168.1.20:4000";
    QTest::newRow("host name") << "rfc2217://lab-pi.example.com:7001" << true << "lab-pi.example.com" << 7001
                               << "rfc2217://lab-pi.example.com:7001";
    // The scheme is matched without regard to case and is written back in lower case. The host
    // keeps its capitals and its underscore. Port 1 is the lowest number that passes.
    QTest::newRow("scheme in capitals") << "RFC2217://Lab_Box:1" << true << "Lab_Box" << 1 << "rfc2217://Lab_Box:1";
    // host() returns the address without brackets, but text() puts the brackets back. Without them
    // the colons could not be told from the port separator.
    QTest::newRow("IPv6 loopback") << "rfc2217://[::1]:2217" << true << "::1" << 2217 << "rfc2217://[::1]:2217";
    // A zone after % is kept in host() as part of the address. The port 65535 is the highest that
    // passes.
    QTest::newRow("IPv6 with zone") << "socket://[fe80::1%eth0]:65535" << false << "fe80::1%eth0" << 65535
                                    << "socket://[fe80::1%eth0]:65535";
    // Found by fuzzing: a zone that reads like a placeholder stays as typed.
    QTest::newRow("IPv6 zone \"%1\"") << "socket://[::%1]:4000" << false << "::%1" << 4000 << "socket://[::%1]:4000";
    QTest::newRow("leading zeros in port") << "socket://h:00080" << false << "h" << 80 << "socket://h:80";
}

// Every accepted row must pass three entry points alike: DeviceUrl::parse, PortMap::checkDevice
// and PortMap::isPresent. A change to one that the others do not follow fails here.
void TestDeviceUrl::accepted()
{
    QFETCH(QString, text);
    QFETCH(bool, rfc2217);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, written);

    QString why;
    const std::optional<DeviceUrl> url = DeviceUrl::parse(text, &why);
    // why is printed only when parse refuses a row that should pass, so the reason shows up in the
    // test log.
    QVERIFY2(url.has_value(), qPrintable(why));
    QCOMPARE(url->kind() == DeviceUrl::Kind::Rfc2217, rfc2217);
    QCOMPARE(url->host(), host);
    // port() is converted to int so it can be compared with the int column of the row.
    QCOMPARE(int(url->port()), port);
    QCOMPARE(url->text(), written);
    QVERIFY(PortMap::checkDevice(text).ok());
    QVERIFY(PortMap::isPresent(text));
}

// Each row gives text that must be refused and the exact sentence of the reason. The sentence is
// compared in full, so any change of wording must be made here too.
void TestDeviceUrl::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no port") << "rfc2217://127.0.0.1" << "the port number is missing; write host:port";
    QTest::newRow("nothing after scheme") << "rfc2217://" << "the host and port number are missing";
    QTest::newRow("no host") << "socket://:4000" << "the host is missing before the port number";
    // Port 0 and port 65536 lie just outside the range 1 to 65535. They give the same sentence as
    // a port that is not a number.
    QTest::newRow("port 0") << "rfc2217://h:0" << "the port number must be a whole number from 1 to 65535";
    QTest::newRow("port too big") << "rfc2217://h:65536" << "the port number must be a whole number from 1 to 65535";
    // Thirteen digits giving the value 80 are refused, while "00080" is accepted. The count of
    // digits matters, not only the value.
    QTest::newRow("port of many digits") << "rfc2217://h:0000000000080" << "the port number must be a whole number from 1 to 65535";
    QTest::newRow("port not a number") << "rfc2217://h:telnet" << "the port number must be a whole number from 1 to 65535";
    QTest::newRow("path after port") << "rfc2217://h:2217/" << "nothing may follow the port number";
    QTest::newRow("options after port") << "rfc2217://h:2217?logging=debug" << "nothing may follow the port number";
    // Without brackets, "::1:2217" is refused with the bracket hint. It is not split into a host
    // and a port at the last colon.
    QTest::newRow("IPv6 without brackets") << "rfc2217://::1:2217"
                                           << "an IPv6 address must be written in brackets, for example rfc2217://[::1]:2217";
    QTest::newRow("IPv6 full without brackets") << "rfc2217://fe80::1:2217"
                                                << "an IPv6 address must be written in brackets, for example rfc2217://[::1]:2217";
    // A second colon after a plain host gets the message about trailing text, not the IPv6 hint.
    QTest::newRow("two ports") << "rfc2217://h:22:17" << "nothing may follow the port number";
    QTest::newRow("open bracket") << "rfc2217://[::1:2217" << "the IPv6 address has no closing bracket";
    QTest::newRow("not IPv6 in brackets") << "rfc2217://[lab-pi]:2217" << "\"lab-pi\" in brackets is not an IPv6 address";
    QTest::newRow("IPv4 in brackets") << "rfc2217://[127.0.0.1]:2217" << "\"127.0.0.1\" in brackets is not an IPv6 address";
    // Empty brackets are quoted as "" in the reason, the same as any other bracketed text that is
    // not IPv6.
    QTest::newRow("empty brackets") << "rfc2217://[]:2217" << "\"\" in brackets is not an IPv6 address";
    QTest::newRow("no port after brackets") << "rfc2217://[::1]" << "the port number is missing after the address; write [address]:port";
    QTest::newRow("bad IPv4") << "socket://300.1.1.1:1" << "\"300.1.1.1\" is not an IPv4 address";
    QTest::newRow("short IPv4") << "socket://10.1:1" << "\"10.1\" is not an IPv4 address";
    QTest::newRow("hyphen first") << "socket://-lab:1" << "\"-lab\" is not a valid host name";
    QTest::newRow("blank in host") << "socket://lab pi:1" << "\"lab pi\" is not a valid host name";
    QTest::newRow("empty label") << "socket://lab..pi:1" << "\"lab..pi\" is not a valid host name";
    QTest::newRow("user in host") << "socket://me@lab:1" << "\"me@lab\" is not a valid host name";
    QTest::newRow("unknown scheme") << "tcp://lab:1" << "\"tcp://\" is not a kind of device this program knows; use rfc2217://, socket:// or loop://";
}

// A refused row must give the same sentence from parse and from checkDevice. isPresent must also
// report it as absent.
void TestDeviceUrl::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    QString why;
    QVERIFY(!DeviceUrl::parse(text, &why).has_value());
    QCOMPARE(why, reason);
    const Result check = PortMap::checkDevice(text);
    QVERIFY(!check.ok());
    QCOMPARE(check.error(), reason);
    QVERIFY(!PortMap::isPresent(text));
}

// save checks every device before writing anything. A single refused entry fails the whole save
// and leaves the file as it was. Valid entries then come back unchanged through a second map that
// reads the same store.
void TestDeviceUrl::portMapStoresOnlyValidAddresses()
{
    QVERIFY(m_store->writeFile("[Ports]\nCom2=/dev/ttyUSB0\n"));
    PortMap map(*m_store, QList<PortMap::SystemDevice>{});
    map.setDevice(5, QStringLiteral("rfc2217://127.0.0.1"));
    const Result refused = map.save();
    QVERIFY(!refused.ok());
    // The save error puts the Com number and the quoted text in front of the parser's reason. It
    // then adds a fixed sentence on how remote ports are written.
    QCOMPARE(refused.error(), QStringLiteral("The device for Com5, \"rfc2217://127.0.0.1\", is not a valid address: "
                                             "the port number is missing; write host:port. A remote port is written "
                                             "rfc2217://host:port, socket://host:port (an IPv6 address in brackets, "
                                             "as in rfc2217://[::1]:2217)."));
    // Nothing of the map was written.
    QVERIFY(!readFile(m_store->path()).contains("Com5"));

    // Setting Com5 again replaces the refused text. The save then succeeds together with the new
    // Com6 entry.
    map.setDevice(5, QStringLiteral("rfc2217://[::1]:2217"));
    map.setDevice(6, QStringLiteral("socket://lab-pi:4000"));
    QVERIFY(map.save().ok());
    // A second map built on the same store shows that the entries reached the file, rather than
    // staying only in the first map.
    const PortMap again(*m_store, QList<PortMap::SystemDevice>{});
    QCOMPARE(again.device(5), QStringLiteral("rfc2217://[::1]:2217"));
    QCOMPARE(again.device(6), QStringLiteral("socket://lab-pi:4000"));
    QString device;
    // For a remote address, resolve hands back the stored text unchanged as the device to open.
    QVERIFY(again.resolve(6, &device).ok());
    QCOMPARE(device, QStringLiteral("socket://lab-pi:4000"));
}

// A bad address typed into the file by hand does not stop the map from being built. It is reported
// only by resolve, and the error must point to each place the user needs to fix.
void TestDeviceUrl::openingABadAddressFromTheIniFileSaysWhatIsWrong()
{
    QVERIFY(m_store->writeFile("[Ports]\nCom7=rfc2217://lab-pi:99999\n"));
    const PortMap map(*m_store, QList<PortMap::SystemDevice>{});
    QString device;
    const Result r = map.resolve(7, &device);
    QVERIFY(!r.ok());
    // Each expected part is looked for with contains, so the wording around the parts may change
    // without failing the test.
    for (const char *mention : {"Com7", "\"rfc2217://lab-pi:99999\"", "the port number must be a whole number from 1 to 65535",
                                "[Ports]", "socket://host:port"})
        QVERIFY2(r.error().contains(QLatin1String(mention)), qPrintable(r.error()));
}

QTEST_GUILESS_MAIN(TestDeviceUrl)
#include "tst_deviceurl.moc"
