// The settings file as a person may leave it after editing it by hand: what
// cannot be read as it stands is never read as something else, nor as
// empty, and the file is kept before it is repaired.

#include "base/settingsstore.h"
#include "readfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What QSettings makes of a text, key by key.
QStringList readBack(const QByteArray &text, QSettings::Status *status = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {QStringLiteral("cannot write")};
    f.close();
    QSettings s(path, QSettings::IniFormat);
    QStringList out;
    for (const QString &key : s.allKeys())
        out << key + QLatin1Char('=') + storeText(s, key);
    if (status)
        *status = s.status();
    return out;
}

QString storePath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Velmora II.ini"));
}

void writeStore(const QByteArray &text)
{
    QDir().mkpath(QFileInfo(storePath()).path());
    QFile f(storePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), text.size());
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    // Each damaged line, what the check says of it, and what reading the
    // repaired text gives.
    void check_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("damage");    // "line:key" per damaged line
        QTest::addColumn<QStringList>("entries");   // key=value read from the repaired text

        QTest::newRow("sound file") << QByteArray("[Ports]\nCom2=/dev/ttyUSB0\n[Properties]\nSettings=\"9600,n,8,1\"\n")
                                    << QStringList()
                                    << QStringList{"Ports/Com2=/dev/ttyUSB0", "Properties/Settings=9600,n,8,1"};
        QTest::newRow("a line holding only a quote")
            << QByteArray("[Ports]\nCom1=/dev/pts/9\n\"\nCom2=/dev/ttyUSB0\n[Properties]\nCommPort=2\n")
            << QStringList{"3:"}
            << QStringList{"Ports/Com1=/dev/pts/9", "Ports/Com2=/dev/ttyUSB0", "Properties/CommPort=2"};
        QTest::newRow("a value without its closing quote")
            << QByteArray("[Ports]\nCom2=\"/dev/ttyUSB0\nCom3=/dev/ttyUSB1\n[Properties]\nCommPort=2\n")
            << QStringList{"2:Ports/Com2"}
            << QStringList{"Ports/Com2=\"/dev/ttyUSB0", "Ports/Com3=/dev/ttyUSB1", "Properties/CommPort=2"};
        QTest::newRow("a stray quote at the end") << QByteArray("[Ports]\nCom2=/dev/ttyUSB0\"\n")
                                                 << QStringList{"2:Ports/Com2"}
                                                 << QStringList{"Ports/Com2=/dev/ttyUSB0\""};
        QTest::newRow("a backslash joining the next line")
            << QByteArray("[Ports]\nCom2=C:\\dev\\\nCom3=/dev/ttyS9\n") << QStringList{"2:Ports/Com2"}
            << QStringList{"Ports/Com2=C:\\dev\\", "Ports/Com3=/dev/ttyS9"};
        QTest::newRow("a section name without its ]")
            << QByteArray("[Ports\nCom2=/dev/x\n") << QStringList{"1:"} << QStringList{"Ports/Com2=/dev/x"};
        QTest::newRow("a section name with a quote")
            << QByteArray("[Properties]\nEcho=True\n[\"Ports]\nCom2=/dev/x\n[Other]\nA=1\n") << QStringList{"3:", "4:"}
            << QStringList{"Other/A=1", "Properties/Echo=True"};
        QTest::newRow("a line that is no entry") << QByteArray("[Ports]\nCom2 /dev/x\nCom3=/dev/y\n")
                                                << QStringList{"2:"} << QStringList{"Ports/Com3=/dev/y"};
        QTest::newRow("a quote in a comment is no damage")
            << QByteArray("; \"unclosed\n[Ports]\nCom2=/dev/x ; my \"adapter\n") << QStringList()
            << QStringList{"Ports/Com2=/dev/x"};
        QTest::newRow("a value that starts with @")
            << QByteArray("[Ports]\nCom2=@Invalid()\"\n") << QStringList{"2:Ports/Com2"}
            << QStringList{"Ports/Com2=@Invalid()\""};
        // Found by fuzzing: the settings reader lists such keys but does not
        // find them, so the entry would read as empty.
        QTest::newRow("a section name with a stray slash")
            << QByteArray("[Ports]\nCom3=/dev/a\n[Ports/]\nCom2=/dev/b\n") << QStringList{"3:"}
            << QStringList{"Ports/Com2=/dev/b", "Ports/Com3=/dev/a"};
        QTest::newRow("a key with a stray slash") << QByteArray("[Ports]\n/Com2=/dev/x\nCom3//=\"y\n")
                                                 << QStringList{"2:Ports/Com2", "3:Ports/Com3"}
                                                 << QStringList{"Ports/Com2=/dev/x", "Ports/Com3=\"y"};
        QTest::newRow("line ends CR LF and a byte order mark")
            << QByteArray("\xef\xbb\xbf[Ports]\r\nCom2=\"x\r\nCom3=y\r\n") << QStringList{"2:Ports/Com2"}
            << QStringList{"Ports/Com2=\"x", "Ports/Com3=y"};
    }
    void check()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, damage);
        QFETCH(QStringList, entries);
        const StoreCheck c = checkStoreText(text);
        QStringList found;
        for (const StoreDamage &d : c.damage)
            found << QStringLiteral("%1:%2").arg(d.line).arg(d.key);
        QCOMPARE(found, damage);
        for (const StoreDamage &d : c.damage)
            QVERIFY(!d.what.isEmpty());
        QSettings::Status status = QSettings::AccessError;
        QCOMPARE(readBack(c.repaired, &status), entries);
        QCOMPARE(status, QSettings::NoError);
        // A repaired text is sound, and stays as it is.
        const StoreCheck again = checkStoreText(c.repaired);
        QVERIFY(again.ok());
        QCOMPARE(again.repaired, c.repaired);
        if (c.ok())
            QCOMPARE(readBack(text), entries);
    }

    // Found by fuzzing: a section named after a group of keys made the
    // settings reader look in the wrong section and miss an entry.
    void subsectionHidesNoEntry()
    {
        writeStore("[Ports]\nCom3=/dev/a\n[Ports/A]\nx=1\n");
        auto store = openSettingsStore();
        QCOMPARE(storeText(*store, QStringLiteral("Ports/Com3")), QStringLiteral("/dev/a"));
        QCOMPARE(storeText(*store, QStringLiteral("Ports/A/x")), QStringLiteral("1"));
    }

    // Opening the store repairs a damaged file once, after keeping it as it
    // was; the report names the file, the line and the copy, and comes once.
    void damagedFileIsKeptThenRepaired()
    {
        const QByteArray damaged("[Ports]\nCom2=\"/dev/ttyUSB0\nCom3=/dev/ttyUSB1\n");
        QFile::remove(storePath() + QStringLiteral(".unreadable"));
        QFile::remove(storePath() + QStringLiteral(".unreadable.2"));
        writeStore(damaged);

        auto store = openSettingsStore();
        QCOMPARE(storeText(*store, QStringLiteral("Ports/Com2")), QStringLiteral("\"/dev/ttyUSB0"));
        QCOMPARE(storeText(*store, QStringLiteral("Ports/Com3")), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable")), damaged);
        const QString report = takeSettingsStoreReport();
        QVERIFY2(report.contains(storePath()), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("line 2: a quote (\") that is not closed (entry \"Ports/Com2\")")),
                 qPrintable(report));
        QVERIFY2(report.contains(storePath() + QStringLiteral(".unreadable")), qPrintable(report));
        QCOMPARE(takeSettingsStoreReport(), QString());

        // Written through, the repaired file keeps every entry; reopened, it
        // needs no repair.
        store->setValue(QStringLiteral("Properties/Echo"), QStringLiteral("True"));
        store.reset();
        auto again = openSettingsStore();
        QCOMPARE(takeSettingsStoreReport(), QString());
        QCOMPARE(storeText(*again, QStringLiteral("Ports/Com2")), QStringLiteral("\"/dev/ttyUSB0"));
        QCOMPARE(storeText(*again, QStringLiteral("Properties/Echo")), QStringLiteral("True"));

        // A second damaged file never overwrites the first copy.
        writeStore(damaged);
        (void)openSettingsStore();
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable.2")), damaged);
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable")), damaged);
        QVERIFY(!takeSettingsStoreReport().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
