#include "base/terminaloptions.h"
#include "base/result.h"
#include "fakeport.h"
#include "ptypair.h"
#include "fakeclock.h"
#include "scriptedwaitbox.h"
#include "scriptedprompts.h"
#include "serial/mappedserialport.h"
#include "settings/restoreportsettings.h"
#include "base/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_RestorePortSettings : public QObject
{
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
    void damagedStoreOpensNoOtherDevice_data();
    void damagedStoreOpensNoOtherDevice();
};

namespace {

// The settings file as the program finds it at start-up.
void writeStoreFile(const QString &path, const QByteArray &ini)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ini);
    QVERIFY(f.flush());
    // The settings reader keeps files it has read and rereads one only when
    // its size or time differs: give each file its own time.
    static int written = 0;
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(1000 + ++written), QFileDevice::FileModificationTime));
}

} // namespace

void tst_RestorePortSettings::restore_data()
{
    QTest::addColumn<QByteArray>("ini");          // the store file as written by hand
    QTest::addColumn<QString>("loadFailure");     // recorded earlier in the start-up
    QTest::addColumn<bool>("echoBefore");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    QTest::newRow("empty store") << QByteArray() << "" << false << "9600,n,8,1" << 1 << 0 << false << none;
    QTest::newRow("all four") << QByteArray("[Properties]\nSettings=\"19200,e,7,1.5\"\nCommPort=16\n"
                                            "Handshaking=2\nEcho=True\n")
                              << "" << false << "19200,e,7,1.5" << 16 << 2 << true << none;
    QTest::newRow("commas unquoted") << QByteArray("[Properties]\nSettings=115200,o,8,2\n") << "" << false
                                     << "115200,o,8,2" << 1 << 0 << false << none;
    QTest::newRow("Echo True") << QByteArray("[Properties]\nEcho=True\n") << "" << false << "9600,n,8,1" << 1 << 0 << true
                               << none;
    QTest::newRow("Echo False") << QByteArray("[Properties]\nEcho=False\n") << "" << true << "9600,n,8,1" << 1 << 0
                                << false << none;
    // The program starts with echo off; a text that is no truth value keeps
    // whatever the setting was.
    QTest::newRow("Echo not a truth value") << QByteArray("[Properties]\nEcho=maybe\n") << "" << true << "9600,n,8,1"
                                            << 1 << 0 << true << none;
    QTest::newRow("CommPort rounded") << QByteArray("[Properties]\nCommPort=3.5\nHandshaking=1\n") << "" << false
                                      << "9600,n,8,1" << 4 << 1 << false << none;
    QTest::newRow("Settings rejected")
        << QByteArray("[Properties]\nSettings=\"9600,n,8\"\nCommPort=5\nHandshaking=2\nEcho=True\n") << "" << false
        << "9600,n,8,1" << 1 << 0 << false
        << QStringList{"Invalid port settings \"9600,n,8\": it needs four fields separated by commas. "
                       "Expected speed,parity,data,stop, for example 9600,N,8,1."};
    QTest::newRow("CommPort not a number, no Handshaking")
        << QByteArray("[Properties]\nCommPort=abc\nEcho=True\n") << "" << false << "9600,n,8,1" << 1 << 0 << true << none;
    QTest::newRow("CommPort not a number, with Handshaking")
        << QByteArray("[Properties]\nCommPort=abc\nHandshaking=2\nEcho=True\n") << "" << false << "9600,n,8,1" << 1 << 2
        << false << QStringList{"\"abc\" is not a number"};
    QTest::newRow("CommPort out of 16-bit range")
        << QByteArray("[Properties]\nCommPort=40000\nHandshaking=1\nEcho=True\n") << "" << false << "9600,n,8,1" << 1 << 1
        << false << QStringList{"40000 is out of range (-32768 to 32767)"};
    QTest::newRow("CommPort refused by the port")
        << QByteArray("[Properties]\nCommPort=17\nHandshaking=1\nEcho=True\n") << "" << false << "9600,n,8,1" << 1 << 1
        << false << QStringList{"Invalid port number 17: ports are numbered 1 to 16."};
    QTest::newRow("Handshaking refused")
        << QByteArray("[Properties]\nHandshaking=7\nEcho=True\n") << "" << false << "9600,n,8,1" << 1 << 0 << false
        << QStringList{"Invalid flow control value 7: it must be from 0 to 3."};
    // An earlier failure of the start-up is reported by the first check.
    QTest::newRow("earlier failure at Settings")
        << QByteArray("[Properties]\nSettings=\"4800,n,8,1\"\nCommPort=5\nEcho=True\n") << "Splash missing" << false
        << "4800,n,8,1" << 1 << 0 << false << QStringList{"Splash missing"};
    QTest::newRow("earlier failure, no Settings or Handshaking")
        << QByteArray("[Properties]\nCommPort=5\nEcho=True\n") << "Splash missing" << false << "9600,n,8,1" << 5 << 0
        << true << none;
}

void tst_RestorePortSettings::restore()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, loadFailure);
    QFETCH(bool, echoBefore);
    QFETCH(QString, settings);
    QFETCH(int, commPort);
    QFETCH(int, handshaking);
    QFETCH(bool, echo);
    QFETCH(QStringList, messages);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora II.ini"));
    if (!ini.isEmpty())
        writeStoreFile(path, ini);
    // Opened as at start-up, after the file was written.
    SettingsStore store(path);

    FakePort port;
    ScriptedPrompts prompts;
    TerminalOptions options;
    FailureRecord load;
    options.echoEnabled = echoBefore;
    if (!loadFailure.isEmpty())
        load.fail(loadFailure);

    restorePortSettings(port, prompts, options, load, store);

    QCOMPARE(port.settings(), settings);
    QCOMPARE(port.commPort(), commPort);
    QCOMPARE(port.handshaking(), handshaking);
    QCOMPARE(options.echoEnabled, echo);
    QVERIFY(!port.portOpen());
    QStringList shown;
    for (const ScriptedPrompts::Question &q : prompts.messages()) {
        shown << q.text;
        QCOMPARE(q.icon, Prompts::Icon::Warning);
        QCOMPARE(q.title, QStringLiteral("Velmora II"));
    }
    QCOMPARE(shown, messages);
}

// A settings file with a stray quote, or a value of 5 MB: one message at
// start-up names the file and what is wrong, quoting long values shortened;
// the entries the damage did not touch are read as they stand; and Port Open
// opens the mapped device or none, never the first serial device of the
// system, which an unmapped number would take. (A restore that stops at the
// settings text leaves the port number at 1 while the store holds 2.)
void tst_RestorePortSettings::damagedStoreOpensNoOtherDevice_data()
{
    QTest::addColumn<QByteArray>("ini");         // "@" stands for the mapped device
    QTest::addColumn<QStringList>("message");    // parts of the one message
    QTest::addColumn<bool>("opens");             // Port Open opens the mapped device
    QTest::addColumn<bool>("echo");              // read from a line after the damage

    QTest::newRow("a line holding only a quote")
        << QByteArray("[Ports]\n\"\nCom2=@\n[Properties]\nCommPort=2\nEcho=True\n")
        << QStringList{"line 2: a quote (\") that is not closed", ".unreadable"} << true << true;
    QTest::newRow("Com2 without its closing quote")
        << QByteArray("[Ports]\nCom2=\"@\n[Properties]\nCommPort=2\nEcho=True\n")
        << QStringList{"line 2: a quote (\") that is not closed (entry \"Ports/Com2\")", ".unreadable"} << false << true;
    QTest::newRow("CommPort without its closing quote")
        << QByteArray("[Ports]\nCom2=@\n[Properties]\nCommPort=\"2\nEcho=True\n")
        << QStringList{"(entry \"Properties/CommPort\")"} << false << true;
    QTest::newRow("Settings of 5 MB of digits")
        << QByteArray("[Ports]\nCom2=@\n[Properties]\nCommPort=2\nSettings=") + QByteArray(5000000, '7') + "\n"
        << QStringList{"Invalid port settings \"7777", "(5000000 characters)"} << false << false;
}

void tst_RestorePortSettings::damagedStoreOpensNoOtherDevice()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, message);
    QFETCH(bool, opens);
    QFETCH(bool, echo);
    PtyPair mapped, firstSystemDevice;
    QVERIFY(mapped.isValid() && firstSystemDevice.isValid());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora II.ini"));
    writeStoreFile(path, ini.replace('@', mapped.slavePath().toLatin1()));
    SettingsStore store(path);

    FakeClock clock;
    ScriptedWaitBox waitBox;
    MappedSerialPort port(clock, waitBox, store,
                          [&] { return QList<PortMap::SystemDevice>{{firstSystemDevice.slavePath(), QString()}}; });
    ScriptedPrompts prompts;
    TerminalOptions options;
    FailureRecord load;
    restorePortSettings(port, prompts, options, load, store);

    const auto shown = prompts.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.size() < 2000, qPrintable(shown[0].text.left(2000)));
    if (!message.contains(QStringLiteral("(5000000 characters)")))
        QVERIFY2(shown[0].text.contains(path), qPrintable(shown[0].text));
    for (const QString &part : message)
        QVERIFY2(shown[0].text.contains(part), qPrintable(shown[0].text));
    QCOMPARE(options.echoEnabled, echo);

    const Result opened = port.setPortOpen(true);
    QCOMPARE(opened.ok(), opens);
    if (opens) {
        QCOMPARE(port.commPort(), 2);
        QVERIFY(port.output("probe").ok());
        QCOMPARE(mapped.read(5), QByteArray("probe"));
    } else {
        QVERIFY(!port.portOpen());
        QVERIFY2(opened.error().size() < 2000, qPrintable(opened.error().left(2000)));
    }
    QCOMPARE(firstSystemDevice.readAll(50), QByteArray());
}

QTEST_GUILESS_MAIN(tst_RestorePortSettings)
#include "tst_restoreportsettings.moc"
