#include "commandfiles.h"
#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/paneinterfaces.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "transfer/linetraffic.h"
#include "writetimeline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The file's field order within a slot.
QByteArray &field(CommandSlot &slot, int line)
{
    QByteArray *fields[] = {&slot.pressHexId,  &slot.pressDelayId, &slot.releaseHexId, &slot.releaseDelayId,
                            &slot.pressName,   &slot.pressText,    &slot.releaseName,  &slot.releaseText};
    return *fields[line];
}

// A value that tells every field of the file apart.
QByteArray tag(int slot, int line)
{
    return "s" + QByteArray::number(slot) + "f" + QByteArray::number(line + 1);
}

// What the sender writes for a PRESS command text with the given
// identifiers: each write and its time.
QString sent(const QByteArray &text, const QByteArray &hexId, const QByteArray &delayId)
{
    CommandTable table;
    table.working(1).pressText = text;
    table.working(1).pressHexId = hexId;
    table.working(1).pressDelayId = delayId;
    FakePort port;
    (void)port.setPortOpen(true);
    FakeClock clock;
    port.clockMs = clock.nowRef();
    ScriptedPrompts prompts;
    struct : SentRenderer {
        void renderSent(const QByteArray &) override {}
    } panes;
    LineTraffic traffic(port);
    CommandSender sender(table, traffic, clock, prompts, panes);
    const qint64 start = clock.nowMs();
    sender.sendPressCommand();
    return writeTimeline(port, start);
}

// Takes away root's right to write into folders it may not write, for the
// life of the object, on this thread: a read-only folder then stays
// read-only for a test run as root.
class ObeyFolderPermissions
{
public:
    ObeyFolderPermissions()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_dropped = ::syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~ObeyFolderPermissions()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace

class TestCommandTable : public QObject
{
    Q_OBJECT
private slots:
    // Each test runs in a folder of its own: the file lives in the current
    // directory.
    void init()
    {
        m_folder.reset(new TempWorkingFolder);
        QVERIFY(m_folder->isValid());
    }
    void cleanup()
    {
        ::chmod(QFile::encodeName(m_folder->path()).constData(), 0700);
        m_folder.reset();
    }

    void stepIndex_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("to");
        for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
            const char *name = k == CommandKind::Press ? "PRESS" : "RELEASE";
            QTest::addRow("%s up from 10 wraps to 1", name) << int(k) << 10 << true << 1;
            QTest::addRow("%s down from 1 wraps to 10", name) << int(k) << 1 << false << 10;
            QTest::addRow("%s up from 3", name) << int(k) << 3 << true << 4;
            QTest::addRow("%s down from 7", name) << int(k) << 7 << false << 6;
        }
    }
    void stepIndex()
    {
        QFETCH(int, kind);
        QFETCH(int, from);
        QFETCH(bool, up);
        QFETCH(int, to);
        const CommandKind k = CommandKind(kind);
        const CommandKind other = k == CommandKind::Press ? CommandKind::Release : CommandKind::Press;
        CommandTable table(folder());
        QCOMPARE(table.pressIndex(), 1);
        QCOMPARE(table.releaseIndex(), 1);
        // Park the other selection on slot 5 and this one on `from`.
        for (int i = 1; i < 5; ++i)
            table.stepIndexUp(other);
        for (int i = 1; i < from; ++i)
            table.stepIndexUp(k);
        QCOMPARE(table.index(k), from);
        up ? table.stepIndexUp(k) : table.stepIndexDown(k);
        QCOMPARE(table.index(k), to);
        QCOMPARE(table.index(other), 5);
        table.resetIndices();
        QCOMPARE(table.pressIndex(), 1);
        QCOMPARE(table.releaseIndex(), 1);
    }

    // A value in every field of slot 4 goes to the file on its lines and
    // comes back byte for byte; the other slots' fields are tagged so that a
    // field on the wrong line shows.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("commas") << QByteArray("a,b,,c,");
        QTest::newRow("double quotes") << QByteArray("\"quoted\", \"\"");
        QTest::newRow("leading and trailing spaces") << QByteArray("  padded  ");
        QTest::newRow("only spaces") << QByteArray("   ");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("tab and high bytes") << QByteArray("\t\xe9\xff\x80\x01");
        QTest::newRow("hex escapes stay as typed") << QByteArray("$0D$0a~5");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, value);
        CommandTable table(folder());
        QByteArray expected;
        for (int s = 1; s <= 10; ++s) {
            for (int line = 0; line < 8; ++line) {
                const QByteArray v = s == 4 ? value : tag(s, line);
                field(table.saved(s), line) = v;
                expected += v + "\r\n";
            }
        }
        QVERIFY(table.saveCommandFile().ok());
        QCOMPARE(commandFileBytes(), expected);

        CommandTable loaded(folder());
        const auto result = loaded.loadCommandFile();
        QCOMPARE(result.outcome, CommandTable::LoadResult::Loaded);
        QCOMPARE(result.linesRead, 80);
        for (int s = 1; s <= 10; ++s) {
            QCOMPARE(loaded.saved(s), table.saved(s));
            QCOMPARE(loaded.working(s), table.saved(s));
        }
    }

    void longerFileLoadsItsFirst80Lines()
    {
        QVERIFY(writeCommandFile(taggedLines(80) + "extra 1\r\nextra 2\r\n\r\n"));
        CommandTable table(folder());
        const auto result = table.loadCommandFile();
        QCOMPARE(result.outcome, CommandTable::LoadResult::Loaded);
        QCOMPARE(table.saved(10).releaseText, QByteArray("s10f8"));
        QVERIFY(table.saveCommandFile().ok());
        QCOMPARE(commandFileBytes(), taggedLines(80));
    }

    // A file that ends early keeps the fields it has; the others are empty,
    // with the identifiers "$" and "~". A missing file gives all defaults
    // and is not created by loading.
    void shortOrMissingFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("linesRead");
        QTest::addColumn<int>("outcome");
        QTest::newRow("missing") << QByteArray("<none>") << 0 << int(CommandTable::LoadResult::Missing);
        QTest::newRow("empty file") << QByteArray() << 0 << int(CommandTable::LoadResult::Short);
        QTest::newRow("three lines") << taggedLines(3) << 3 << int(CommandTable::LoadResult::Short);
        QTest::newRow("ends inside slot 6") << taggedLines(43) << 43 << int(CommandTable::LoadResult::Short);
        QTest::newRow("79 lines") << taggedLines(79) << 79 << int(CommandTable::LoadResult::Short);
        QTest::newRow("last line without its line end") << taggedLines(80).chopped(2) << 80
                                                         << int(CommandTable::LoadResult::Loaded);
        QTest::newRow("bare line feeds") << taggedLines(80).replace("\r\n", "\n") << 80
                                         << int(CommandTable::LoadResult::Loaded);
    }
    void shortOrMissingFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, linesRead);
        QFETCH(int, outcome);
        if (content != "<none>")
            QVERIFY(writeCommandFile(content));
        CommandTable table(folder());
        table.working(1).pressName = "left over";
        const auto result = table.loadCommandFile();
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.linesRead, linesRead);
        for (int i = 0; i < 80; ++i) {
            const int s = i / 8 + 1;
            QByteArray expected;
            if (i < linesRead)
                expected = tag(s, i % 8);
            else if (i % 8 == 0 || i % 8 == 2)
                expected = "$";
            else if (i % 8 == 1 || i % 8 == 3)
                expected = "~";
            QCOMPARE(field(table.saved(s), i % 8), expected);
        }
        for (int s = 1; s <= 10; ++s)
            QCOMPARE(table.working(s), table.saved(s));
        QCOMPARE(QFile::exists(QStringLiteral("transmit.dat")), content != "<none>");
    }

    void unreadableFile()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("transmit.dat")));
        CommandTable table(folder());
        const auto result = table.loadCommandFile();
        QCOMPARE(result.outcome, CommandTable::LoadResult::Unreadable);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(table.saved(3), CommandTable::defaultSlot());
    }

    // A line break in a command text is saved so that the text sends the
    // same bytes at the same moments after a reload: as a hex value of the
    // command's own identifier where it is sent, and as a 0 where it stands
    // as a digit; no digit written may read as the time-delay identifier.
    // Without a one-character hex identifier of its own the save is refused
    // and the file stays as it was.
    void lineBreakInText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("hexId");
        QTest::addColumn<QByteArray>("delayId");
        QTest::addColumn<QByteArray>("stored");   // empty: refused
        const int press = int(CommandKind::Press);
        const int release = int(CommandKind::Release);
        QTest::newRow("CR LF") << press << QByteArray("AT\r\nX~1Y") << QByteArray("$") << QByteArray("~")
                               << QByteArray("AT$0D$0AX~1Y");
        QTest::newRow("RELEASE, own identifier") << release << QByteArray("\rB\n") << QByteArray("#")
                                                 << QByteArray("~") << QByteArray("#0DB#0A");
        QTest::newRow("delay identifier D") << press << QByteArray("A\r\nB") << QByteArray("$") << QByteArray("D")
                                            << QByteArray("A$0d$0AB");
        QTest::newRow("delay identifier A") << press << QByteArray("X\r\nB") << QByteArray("$") << QByteArray("A")
                                            << QByteArray("X$0D$0aB");
        QTest::newRow("as the pause digit") << press << QByteArray("A~\r\nB") << QByteArray("$") << QByteArray("~")
                                            << QByteArray("A~0$0AB");
        QTest::newRow("as both hex digits") << press << QByteArray("X$\r\nY") << QByteArray("$") << QByteArray("~")
                                            << QByteArray("X$00Y");
        QTest::newRow("hex digit before a skipped pause") << press << QByteArray("$\r~5X") << QByteArray("$")
                                                          << QByteArray("~") << QByteArray("$0~5X");
        QTest::newRow("delay identifier 0") << press << QByteArray("$1\rZ\r") << QByteArray("$") << QByteArray("0")
                                            << QByteArray("$1GZ$0D");
        QTest::newRow("no hex identifier") << press << QByteArray("A\r\nB") << QByteArray() << QByteArray("~")
                                           << QByteArray();
        QTest::newRow("two-character hex identifier") << release << QByteArray("A\nB") << QByteArray("$$")
                                                      << QByteArray("~") << QByteArray();
        // Found by fuzzing: the hex value would make a pause of its own.
        QTest::newRow("hex identifier that is also the delay identifier")
            << press << QByteArray("A\rB") << QByteArray("$") << QByteArray("$") << QByteArray();
    }
    void lineBreakInText()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, hexId);
        QFETCH(QByteArray, delayId);
        QFETCH(QByteArray, stored);
        const CommandKind k = CommandKind(kind);

        QVERIFY(writeCommandFile(taggedLines(80)));
        CommandTable table(folder());
        table.loadCommandFile();
        CommandSlot &slot = table.saved(2);
        slot.text(k) = text;
        slot.hexId(k) = hexId;
        slot.delayId(k) = delayId;
        const Result saved = table.saveCommandFile();

        if (stored.isEmpty()) {
            QVERIFY(!saved.ok());
            QVERIFY2(saved.error().contains(QLatin1String("line break")), qPrintable(saved.error()));
            QCOMPARE(commandFileBytes(), taggedLines(80));
            return;
        }
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        const QList<QByteArray> lines = commandFileBytes().split('\n');
        QCOMPARE(lines.size(), 81);
        QCOMPARE(lines.at(8 + (k == CommandKind::Press ? 5 : 7)), stored + "\r");
        QCOMPARE(lines.at(16), QByteArray("s3f1\r"));

        CommandTable reloaded(folder());
        reloaded.loadCommandFile();
        QCOMPARE(reloaded.saved(2).text(k), stored);
        QCOMPARE(sent(stored, hexId, delayId), sent(text, hexId, delayId));
    }

    void lineBreakInName()
    {
        CommandTable table(folder());
        table.saved(7).releaseName = "two\nlines";
        const Result r = table.saveCommandFile();
        QVERIFY(!r.ok());
        QVERIFY(r.error().contains(QLatin1String("RELEASE command of slot 7")));
        QVERIFY(!QFile::exists(QStringLiteral("transmit.dat")));
    }

    // A save that cannot write leaves the old file as it was, leaves no
    // stray file behind, and says why; the saved set keeps the change, so
    // the next save that can write writes it.
    void failedSaveKeepsOldFile()
    {
        CommandTable table(folder());
        table.saved(1).pressName = "old";
        QVERIFY(table.saveCommandFile().ok());
        const QByteArray old = commandFileBytes();

        const QByteArray path = QFile::encodeName(folder());
        QCOMPARE(::chmod(path.constData(), 0555), 0);
        {
            ObeyFolderPermissions obey;
            if (QFile probe(QStringLiteral("probe")); probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("This system lets the test write into a read-only folder");
            }
            table.saved(1).pressName = "new";
            const Result r = table.saveCommandFile();
            QVERIFY(!r.ok());
            QVERIFY2(r.error().contains(QDir::current().absoluteFilePath(QStringLiteral("transmit.dat"))),
                     qPrintable(r.error()));
            QVERIFY2(r.error().contains(QLatin1String("ermission")), qPrintable(r.error()));
        }
        QCOMPARE(commandFileBytes(), old);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("transmit.dat")});
        QCOMPARE(table.saved(1).pressName, QByteArray("new"));

        QCOMPARE(::chmod(path.constData(), 0700), 0);
        QVERIFY(table.saveCommandFile().ok());
        QVERIFY(commandFileBytes().contains("\r\nnew\r\n"));
    }

    // The file lives in the folder the table is given, wherever the program
    // runs from; a table given no folder keeps no file.
    void commandFileLivesInTheFolderGiven()
    {
        TempWorkingFolder elsewhere;
        QVERIFY(elsewhere.isValid());
        QVERIFY(writeCommandFile(taggedLines(80)));   // in the current directory
        CommandTable table(folder());
        QCOMPARE(table.loadCommandFile().outcome, CommandTable::LoadResult::Missing);
        QCOMPARE(table.commandFilePath(), QDir(folder()).filePath(QStringLiteral("transmit.dat")));
        table.saved(2).pressName = "given";
        QVERIFY(table.saveCommandFile().ok());
        QCOMPARE(commandFileBytes(), taggedLines(80));
        QFile given(QDir(folder()).filePath(QStringLiteral("transmit.dat")));
        QVERIFY(given.open(QIODevice::ReadOnly));
        QVERIFY(given.readAll().contains("\r\ngiven\r\n"));

        CommandTable noFolder;
        QCOMPARE(noFolder.commandFilePath(), QString());
        QCOMPARE(noFolder.loadCommandFile().outcome, CommandTable::LoadResult::Missing);
        QCOMPARE(noFolder.saved(1).pressHexId, QByteArray("$"));
        const Result refused = noFolder.saveCommandFile();
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error().contains(QLatin1String("transmit.dat")), qPrintable(refused.error()));
        QCOMPARE(commandFileBytes(), taggedLines(80));
    }

    void saveOverADirectoryIsReported()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("transmit.dat")));
        CommandTable table(folder());
        const Result r = table.saveCommandFile();
        QVERIFY(!r.ok());
        QVERIFY(r.error().contains(QLatin1String("transmit.dat")));
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("transmit.dat")});
    }

private:
    QString folder() const { return m_folder->path(); }

    std::unique_ptr<TempWorkingFolder> m_folder;
};

QTEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
