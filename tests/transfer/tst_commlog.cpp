#include "readfile.h"
#include "scriptedprompts.h"
#include "transfer/commlog.h"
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
};

QTEST_GUILESS_MAIN(TestCommLog)
#include "tst_commlog.moc"
