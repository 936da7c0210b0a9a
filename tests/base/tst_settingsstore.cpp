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

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    // Each case has a folder of its own for the file and the copies kept.
    QString storePath() const { return m_dir->filePath(QStringLiteral("Velmora II.ini")); }
    void writeStore(const QByteArray &text)
    {
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), text.size());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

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
        QTest::newRow("a section name that is a slash once its quotes go")
            << QByteArray("[\"/\"\nCom2=/dev/x\n[\"Ports\"/\"/\"\nCom3=/dev/y\n") << QStringList{"1:", "3:"}
            << QStringList{"Com2=/dev/x", "Ports/Com3=/dev/y"};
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
        SettingsStore store(storePath());
        QCOMPARE(store.text(QStringLiteral("Ports/Com3")), QStringLiteral("/dev/a"));
        QCOMPARE(store.text(QStringLiteral("Ports/A/x")), QStringLiteral("1"));
    }

    // Opening the store repairs a damaged file once, after keeping it as it
    // was; the report names the file, the line and the copy, and comes once.
    void damagedFileIsKeptThenRepaired()
    {
        const QByteArray damaged("[Ports]\nCom2=\"/dev/ttyUSB0\nCom3=/dev/ttyUSB1\n");
        writeStore(damaged);

        auto store = std::make_unique<SettingsStore>(storePath());
        QCOMPARE(store->text(QStringLiteral("Ports/Com2")), QStringLiteral("\"/dev/ttyUSB0"));
        QCOMPARE(store->text(QStringLiteral("Ports/Com3")), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable")), damaged);
        const QString report = store->takeReport();
        QVERIFY2(report.contains(storePath()), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("line 2: a quote (\") that is not closed (entry \"Ports/Com2\")")),
                 qPrintable(report));
        QVERIFY2(report.contains(storePath() + QStringLiteral(".unreadable")), qPrintable(report));
        QCOMPARE(store->takeReport(), QString());

        // Written through, the repaired file keeps every entry; reopened, it
        // needs no repair.
        store->setText(QStringLiteral("Properties/Echo"), QStringLiteral("True"));
        QVERIFY(store->write());
        store.reset();
        SettingsStore again(storePath());
        QCOMPARE(again.takeReport(), QString());
        QCOMPARE(again.text(QStringLiteral("Ports/Com2")), QStringLiteral("\"/dev/ttyUSB0"));
        QCOMPARE(again.text(QStringLiteral("Properties/Echo")), QStringLiteral("True"));

        // A second damaged file never overwrites the first copy.
        writeStore(damaged);
        SettingsStore third(storePath());
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable.2")), damaged);
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable")), damaged);
        QVERIFY(!third.takeReport().isEmpty());
    }

    // A file edited by hand while the store is open is read again when it
    // is asked to look, checked and repaired as at the opening; a file the
    // store wrote itself, or one that did not change, is not read again.
    void handEditIsReadWhenAskedToLook()
    {
        writeStore("[Ports]\nCom1=/dev/ttyUSB0\n");
        SettingsStore store(storePath());
        QCOMPARE(store.text(QStringLiteral("Ports/Com1")), QStringLiteral("/dev/ttyUSB0"));

        writeStore("[Ports]\nCom1=/dev/ttyACM7\nCom2=\"/dev/pts/4\n");
        QCOMPARE(store.text(QStringLiteral("Ports/Com1")), QStringLiteral("/dev/ttyUSB0"));
        store.reloadIfChanged();
        QCOMPARE(store.text(QStringLiteral("Ports/Com1")), QStringLiteral("/dev/ttyACM7"));
        QCOMPARE(store.text(QStringLiteral("Ports/Com2")), QStringLiteral("\"/dev/pts/4"));
        const QString report = store.takeReport();
        QVERIFY2(report.contains(QLatin1String("line 3: a quote")), qPrintable(report));
        QCOMPARE(readFile(storePath() + QStringLiteral(".unreadable")),
                 QByteArray("[Ports]\nCom1=/dev/ttyACM7\nCom2=\"/dev/pts/4\n"));

        // Its own write is no reason to read again: a change not yet written
        // would be lost by a reading, and is kept.
        store.setText(QStringLiteral("Ports/Com3"), QStringLiteral("loop://"));
        QVERIFY(store.write());
        store.setText(QStringLiteral("Ports/Com4"), QStringLiteral("/dev/ttyS0"));
        store.reloadIfChanged();
        QCOMPARE(store.text(QStringLiteral("Ports/Com4")), QStringLiteral("/dev/ttyS0"));
        QVERIFY(store.write());
        QVERIFY(readFile(storePath()).contains("Com3=loop://"));
        QCOMPARE(store.takeReport(), QString());

        // A file removed by hand is an empty store; one made by hand is read.
        QVERIFY(QFile::remove(storePath()));
        store.reloadIfChanged();
        QCOMPARE(store.text(QStringLiteral("Ports/Com1")), QString());
        writeStore("[Properties]\nCommPort=5\n");
        store.reloadIfChanged();
        QCOMPARE(store.text(QStringLiteral("Properties/CommPort")), QStringLiteral("5"));
    }

    // Each store keeps its own findings: a damaged file's report belongs to
    // the store that read it, never to another.
    void storesAreIndependent()
    {
        QTemporaryDir other;
        QVERIFY(other.isValid());
        writeStore("[Ports]\n\"\nCom1=/dev/a\n");
        const QString soundPath = other.filePath(QStringLiteral("Velmora II.ini"));
        QFile sound(soundPath);
        QVERIFY(sound.open(QIODevice::WriteOnly) && sound.write("[Ports]\nCom1=/dev/b\n") > 0);
        sound.close();

        SettingsStore damaged(storePath());
        SettingsStore clean(soundPath);
        QCOMPARE(clean.takeReport(), QString());
        QCOMPARE(clean.unreadable(), QString());
        QCOMPARE(clean.text(QStringLiteral("Ports/Com1")), QStringLiteral("/dev/b"));
        QCOMPARE(clean.fileName(), soundPath);
        QVERIFY(!damaged.takeReport().isEmpty());
        QCOMPARE(damaged.text(QStringLiteral("Ports/Com1")), QStringLiteral("/dev/a"));
        clean.setText(QStringLiteral("Ports/Com1"), QStringLiteral("/dev/c"));
        QVERIFY(clean.write());
        QCOMPARE(damaged.text(QStringLiteral("Ports/Com1")), QStringLiteral("/dev/a"));
    }

    // A file that cannot be written says so: its folder is a file.
    void writeThatFailsSaysSo()
    {
        writeStore("not a folder");
        SettingsStore store(storePath() + QStringLiteral("/Velmora II.ini"));
        store.setText(QStringLiteral("Options/LevelPanes"), QStringLiteral("False"));
        QVERIFY(!store.write());
        QCOMPARE(store.text(QStringLiteral("Options/LevelPanes")), QStringLiteral("False"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
