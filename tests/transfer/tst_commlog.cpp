#include "readfile.h"
#include "scriptedprompts.h"
#include "tinydisk.h"
#include "transfer/commlog.h"
#include "transfer/logbacklog.h"
#include "transfer/logstatedisplay.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

struct RecordingDisplay : LogStateDisplay {
    void showLogOpen(const QString &fileTitle) override { states.append(QStringLiteral("open ") + fileTitle); }
    void showNoLog() override { states.append(QStringLiteral("none")); }
    QStringList states;
};

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestCommLog : public QObject
{
    Q_OBJECT
private slots:
    // Existing file or not, and the answers to "Replace existing file".
    void openLog_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QList<Prompts::Answer>>("answers");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QByteArray>("logAfterWrite");
        QTest::newRow("new file") << false << QList<Prompts::Answer>{} << 1 << QByteArray("new");
        QTest::newRow("No keeps and appends") << true << QList<Prompts::Answer>{Prompts::Answer::No} << 1
                                              << QByteArray("old\r\nnew");
        QTest::newRow("Yes starts anew") << true << QList<Prompts::Answer>{Prompts::Answer::Yes} << 1
                                         << QByteArray("new");
        QTest::newRow("Cancel asks again")
            << true << QList<Prompts::Answer>{Prompts::Answer::Cancel, Prompts::Answer::Cancel, Prompts::Answer::No}
            << 3 << QByteArray("old\r\nnew");
    }
    void openLog()
    {
        QFETCH(bool, exists);
        QFETCH(QList<Prompts::Answer>, answers);
        QFETCH(int, dialogs);
        QFETCH(QByteArray, logAfterWrite);
        QTemporaryDir dir;
        const QString path = dir.filePath("session.log");
        if (exists)
            writeFile(path, "old\r\n");
        ScriptedPrompts prompts;
        for (int i = 0; i < dialogs; ++i)
            prompts.files.append(path);
        prompts.answers = answers;
        RecordingDisplay display;
        CommLog log(prompts);
        log.setStateDisplay(&display);

        log.openLog();

        QVERIFY(log.isLogOpen());
        QCOMPARE(display.states, QStringList{QStringLiteral("open session.log")});
        QCOMPARE(prompts.unexpected, 0);
        QVERIFY(prompts.files.isEmpty());
        QVERIFY(prompts.answers.isEmpty());
        for (const auto &q : prompts.asked) {
            if (q.kind == ScriptedPrompts::Question::OpenFile) {
                QCOMPARE(q.text, QStringLiteral("Open Communications Log File"));
                QCOMPARE(q.title, QStringLiteral("Log Files (*.LOG)|*.log|All Files (*.*)|*.*"));
            } else {
                QCOMPARE(q.text, QStringLiteral("Replace existing file - ") + path + QStringLiteral("?"));
                QCOMPARE(q.icon, Prompts::Icon::Question);
                QCOMPARE(q.buttons, Prompts::Buttons::YesNoCancel);
                QCOMPARE(q.title, QStringLiteral("Velmora II"));
            }
        }
        QCOMPARE(readFile(path), exists && answers.last() == Prompts::Answer::No ? QByteArray("old\r\n") : QByteArray());
        QVERIFY(log.write("new").ok());
        QCOMPARE(readFile(path), logAfterWrite);

        log.closeLog();
        QVERIFY(!log.isLogOpen());
        QCOMPARE(display.states.last(), QStringLiteral("none"));
        QVERIFY(!log.write("late").ok());
        QCOMPARE(readFile(path), logAfterWrite);
    }

    void cancelledDialogChangesNothing()
    {
        ScriptedPrompts prompts;
        prompts.files.append(std::nullopt);
        RecordingDisplay display;
        CommLog log(prompts);
        log.setStateDisplay(&display);
        log.openLog();
        QVERIFY(!log.isLogOpen());
        QVERIFY(display.states.isEmpty());
        QCOMPARE(prompts.messages().size(), 0);
    }

    // A failure is reported with the warning icon, and the window shows no
    // log: never the log-open state without a log behind it.
    void failureIsReportedAndNoLogShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<Prompts::Answer>>("answers");
        QTest::newRow("folder that does not exist") << QStringLiteral("/nonexistent-folder/x.log")
                                                   << QList<Prompts::Answer>{};
        QTest::newRow("a folder") << QStringLiteral("/tmp") << QList<Prompts::Answer>{};
        QTest::newRow("cannot be deleted") << QStringLiteral("/proc/version")
                                           << QList<Prompts::Answer>{Prompts::Answer::Yes};
    }
    void failureIsReportedAndNoLogShown()
    {
        QFETCH(QString, path);
        QFETCH(QList<Prompts::Answer>, answers);
        ScriptedPrompts prompts;
        prompts.files.append(path);
        prompts.answers = answers;
        prompts.answers.append(Prompts::Answer::Ok);
        RecordingDisplay display;
        CommLog log(prompts);
        log.setStateDisplay(&display);
        log.openLog();
        QVERIFY(!log.isLogOpen());
        QVERIFY(!display.states.contains(QStringLiteral("open ") + QFileInfo(path).fileName()));
        const auto boxes = prompts.messages();
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.last().icon, Prompts::Icon::Warning);
        QCOMPARE(boxes.last().buttons, Prompts::Buttons::Ok);
        QCOMPARE(boxes.last().title, QStringLiteral("Velmora II"));
        QVERIFY(!boxes.last().text.isEmpty());
        QVERIFY(!log.write("x").ok());
    }

    void fullDeviceFailsTheWrite()
    {
        ScriptedPrompts prompts;
        prompts.files.append(QStringLiteral("/dev/full"));
        CommLog log(prompts);
        log.openLog();
        QVERIFY(log.isLogOpen());
        qint64 written = -1;
        const Result r = log.write("abc", &written);
        QVERIFY(!r.ok());
        QVERIFY(!r.error().isEmpty());
        QCOMPARE(written, 0);
    }

    void eachOpenIsANewSession()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        prompts.files = {dir.filePath("a.log"), dir.filePath("b.log")};
        CommLog log(prompts);
        log.openLog();
        const quint64 first = log.session();
        log.closeLog();
        log.openLog();
        QVERIFY(log.session() != first);
    }


    // Every message of a failed Open Log names the file and says that no
    // log is open, beside the system's reason.
    void openFailuresNameTheFile_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QList<Prompts::Answer>>("answers");
        QTest::addColumn<QString>("what");
        QTest::newRow("read-only file system") << "readonly" << QList<Prompts::Answer>{} << "could not be opened";
        QTest::newRow("folder that does not exist") << "/nonexistent-folder" << QList<Prompts::Answer>{}
                                                    << "could not be opened";
        QTest::newRow("cannot be deleted") << "/proc/version" << QList<Prompts::Answer>{Prompts::Answer::Yes}
                                           << "could not be replaced";
    }
    void openFailuresNameTheFile()
    {
        QFETCH(QString, where);
        QFETCH(QList<Prompts::Answer>, answers);
        QFETCH(QString, what);
        TinyDisk disk(16);
        QString path = where;
        if (where == QLatin1String("readonly"))
            path = QDir(disk.readOnlyFolder()).filePath(QStringLiteral("session.log"));
        else if (!where.startsWith(QLatin1String("/proc")))
            path = QDir(where).filePath(QStringLiteral("session.log"));
        ScriptedPrompts prompts;
        prompts.files.append(path);
        prompts.answers = answers;
        prompts.answers.append(Prompts::Answer::Ok);
        CommLog log(prompts);
        log.openLog();
        QVERIFY(!log.isLogOpen());
        const QString text = prompts.messages().last().text;
        QVERIFY2(text.startsWith(QStringLiteral("The log file %1 %2: ").arg(path, what)), qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1String(". No log is open.")), qPrintable(text));
        if (where == QLatin1String("readonly") && disk.isTmpfs())
            QVERIFY2(text.contains(QLatin1String("Read-only file system")), qPrintable(text));
    }

    // Waiting bytes beyond the memory bound go to a spill file and come back
    // in the order they came, however they are taken.
    void backlogSpillsInOrder()
    {
        LogBacklog backlog(100);
        QByteArray all;
        for (int i = 0; i < 300; ++i) {
            const QByteArray piece = QByteArray::number(i) + ',';
            backlog.append(piece);
            all += piece;
            QVERIFY(backlog.inMemory() <= 100);
        }
        QCOMPARE(backlog.size(), all.size());
        QByteArray taken;
        bool more = true;
        for (int step = 1; !backlog.isEmpty(); step = step % 37 + 1) {
            const QByteArray part = backlog.front(step);
            QVERIFY(!part.isEmpty());
            taken += part.left(step / 2 + 1);
            backlog.drop(step / 2 + 1);
            // Later bytes still go behind the spilled ones.
            if (more && taken.size() >= 500) {
                more = false;
                for (int i = 300; i < 310; ++i) {
                    const QByteArray piece = QByteArray::number(i) + ',';
                    backlog.append(piece);
                    all += piece;
                }
            }
        }
        QVERIFY(!more);
        QCOMPARE(taken, all);
        QCOMPARE(backlog.lost(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCommLog)
#include "tst_commlog.moc"
