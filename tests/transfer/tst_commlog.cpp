/*
 * Tests the communications log: the open dialog flow, refusals and reports of failed opens, writes
 * after close, session numbering, and the backlog that spills to a file. Each test scripts a
 * ScriptedPrompts with file choices and answers, drives CommLog through openLog(), and checks the
 * display states recorded, the questions and message boxes shown, and the file's bytes.
 * PipeWatchdog guards opens that could block on a named pipe: after three seconds it opens a
 * reader itself, so such a wait ends and is reported as a failure instead of hanging the run.
 */
#include "readfile.h"
#include "scriptedprompts.h"
#include "tinydisk.h"
#include "transfer/commlog.h"
#include "transfer/logbacklog.h"
#include "transfer/logstatedisplay.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Records each state the log asks the window to show, in order, as "open <title>" or "none".
struct RecordingDisplay : LogStateDisplay {
    void showLogOpen(const QString &fileTitle) override { states.append(QStringLiteral("open ") + fileTitle); }
    void showNoLog() override { states.append(QStringLiteral("none")); }
    QStringList states;
};

// Should opening a named pipe wait for a reader after all, this one comes
// after a while, so the test fails instead of hanging.
class PipeWatchdog
{
public:
    // The thread waits up to three seconds for finish(). If it is not told to finish by then, it
    // sets fired and opens the path for reading without blocking, which lets a writer stuck in
    // open() on a named pipe go on.
    explicit PipeWatchdog(const QString &pipe)
        : m_thread([this, name = QFile::encodeName(pipe)] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_done.wait_for(lock, std::chrono::seconds(3), [this] { return m_finished; }))
                  return;
              fired = true;
              m_reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
          })
    {
    }
    ~PipeWatchdog()
    {
        // finish() joins the thread before m_reader is read, so the close sees any descriptor the
        // thread opened.
        finish();
        if (m_reader >= 0)
            ::close(m_reader);
    }
    void finish()
    {
        {
            // m_finished is set under the mutex, so the waiting thread's predicate cannot miss it
            // between checking and sleeping.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> fired{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    int m_reader = -1;
    std::thread m_thread;
};

// On failure QVERIFY returns only from this helper, not from the calling test.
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
        // Each row gives whether the file exists, the scripted answers to the replace question,
        // how many file dialogs to expect, and the log's bytes after writing "new". No keeps the
        // old content and appends. Cancel reopens the file dialog, so the last row needs three
        // file choices.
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
        // One file choice per expected dialog; the empty-list checks below show that all were used
        // and none more were asked for.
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
        // File dialogs and replace questions are told apart by kind, and each must carry its exact
        // text; questions must also carry the expected icon, buttons and title.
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
        // Before any write, only a kept file (last answer No) still holds its old bytes; a new or
        // replaced file is empty.
        QCOMPARE(readFile(path), exists && answers.last() == Prompts::Answer::No ? QByteArray("old\r\n") : QByteArray());
        QVERIFY(log.write("new").ok());
        QCOMPARE(readFile(path), logAfterWrite);

        log.closeLog();
        QVERIFY(!log.isLogOpen());
        QCOMPARE(display.states.last(), QStringLiteral("none"));
        // After closeLog a write fails and leaves the file as it was.
        QVERIFY(!log.write("late").ok());
        QCOMPARE(readFile(path), logAfterWrite);
    }

    void cancelledDialogChangesNothing()
    {
        ScriptedPrompts prompts;
        // nullopt stands for cancelling the file dialog: nothing may be shown, neither a state nor
        // a message.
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
        // The rows are a path under a missing folder, a folder itself, and /proc/version. That
        // file exists, so the replace question is asked, and answering Yes fails because it cannot
        // be deleted.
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
        // The closing Ok answers the warning box that reports the failure.
        prompts.answers.append(Prompts::Answer::Ok);
        RecordingDisplay display;
        CommLog log(prompts);
        log.setStateDisplay(&display);
        log.openLog();
        QVERIFY(!log.isLogOpen());
        // The display may record "none", but never the open state for this file.
        QVERIFY(!display.states.contains(QStringLiteral("open ") + QFileInfo(path).fileName()));
        const auto boxes = prompts.messages();
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.last().icon, Prompts::Icon::Warning);
        QCOMPARE(boxes.last().buttons, Prompts::Buttons::Ok);
        QCOMPARE(boxes.last().title, QStringLiteral("Velmora II"));
        QVERIFY(!boxes.last().text.isEmpty());
        QVERIFY(!log.write("x").ok());
    }

    // Opening never waits: a named pipe that no program reads from, a folder
    // and a socket are refused at once, saying what they are; /dev/null and
    // a pipe with a reader log as a file does.
    void openingNeverWaits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");   // empty: the log opens
        QTest::newRow("pipe without a reader")
            << "pipe" << "it is a named pipe that no program is reading from. Start the program that reads it, then "
                         "open the log again";
        QTest::newRow("folder") << "folder" << "it is a folder";
        QTest::newRow("socket") << "socket" << "it is a socket, not a file";
        QTest::newRow("pipe with a reader") << "read pipe" << "";
        QTest::newRow("/dev/null") << "null" << "";
    }
    void openingNeverWaits()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(QStringLiteral("session.log"));
        int reader = -1;
        int socket = -1;
        // "pipe" and "read pipe" both create a FIFO; only "read pipe" first opens a non-blocking
        // reader, so the log's open for writing finds one.
        if (kind.endsWith(QLatin1String("pipe"))) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            if (kind == QLatin1String("read pipe"))
                reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        } else if (kind == QLatin1String("folder")) {
            path = dir.path();
        } else if (kind == QLatin1String("socket")) {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            // sun_path has a fixed size; the path must fit with room for its terminating zero,
            // which the zeroed address supplies.
            QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QVERIFY(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        } else {
            path = QStringLiteral("/dev/null");
        }
        ScriptedPrompts prompts;
        prompts.files.append(path);
        prompts.answers.append(Prompts::Answer::Ok);
        RecordingDisplay display;
        CommLog log(prompts);
        log.setStateDisplay(&display);

        // The watchdog starts just before openLog and is finished right after, so fired is true
        // only if the open took three seconds or more.
        PipeWatchdog watchdog(path);
        log.openLog();
        watchdog.finish();
        QVERIFY2(!watchdog.fired, "opening waited for a reader");

        if (why.isEmpty()) {
            QVERIFY(log.isLogOpen());
            QVERIFY(prompts.messages().isEmpty());
            QCOMPARE(log.fileName(), path);
            log.append("abc");
            log.append("\r\ndef");
            if (reader >= 0) {
                char got[16] = {};
                // Both appends, 3 and 5 bytes, must already be in the pipe, so they reach the
                // reader by the time append returns.
                QCOMPARE(::read(reader, got, sizeof got), ssize_t(8));
                QCOMPARE(QByteArray(got, 8), QByteArray("abc\r\ndef"));
            }
            QVERIFY(prompts.messages().isEmpty());
            log.closeLog();
        } else {
            QVERIFY(!log.isLogOpen());
            QCOMPARE(prompts.messages().size(), 1);
            QCOMPARE(prompts.messages().first().text,
                     QStringLiteral("The log file %1 could not be opened: %2. No log is open.").arg(path, why));
            QCOMPARE(prompts.messages().first().icon, Prompts::Icon::Warning);
            // A refused open shows the no-log state exactly once and nothing else.
            QCOMPARE(display.states, QStringList{QStringLiteral("none")});
        }
        if (reader >= 0)
            ::close(reader);
        if (socket >= 0)
            ::close(socket);
    }

    void fullDeviceFailsTheWrite()
    {
        ScriptedPrompts prompts;
        // /dev/full opens for writing, but every write to it fails with ENOSPC, so the open
        // succeeds while the write reports an error with zero bytes written.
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
        // session() must change with every open, even within one CommLog object.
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
        // The disk object supplies the read-only folder for the first row and tells whether it is
        // on tmpfs.
        TinyDisk disk(16);
        QString path = where;
        // The /proc row uses the file itself as the path; the other rows use session.log inside
        // the named folder.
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
        // The system's own wording is checked only on tmpfs, where the test expects "Read-only
        // file system".
        if (where == QLatin1String("readonly") && disk.isTmpfs())
            QVERIFY2(text.contains(QLatin1String("Read-only file system")), qPrintable(text));
    }

    // Waiting bytes beyond the memory bound go to a spill file and come back
    // in the order they came, however they are taken.
    void backlogSpillsInOrder()
    {
        // Memory holds at most 100 bytes, while the 300 pieces "0," to "299," make 1090 bytes, so
        // most of them spill.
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
        // step cycles through 1 to 37. Each pass peeks up to step bytes but drops only step/2+1,
        // so the front is read again across the border of memory and spill. Step 37 peeks 37 bytes
        // and takes 19; step 1 takes 1.
        for (int step = 1; !backlog.isEmpty(); step = step % 37 + 1) {
            const QByteArray part = backlog.front(step);
            QVERIFY(!part.isEmpty());
            taken += part.left(step / 2 + 1);
            backlog.drop(step / 2 + 1);
            // Later bytes still go behind the spilled ones.
            if (more && taken.size() >= 500) {
                // Once 500 bytes are taken, the 40 bytes "300," to "309," are appended mid-drain
                // and must come out after every earlier byte.
                more = false;
                for (int i = 300; i < 310; ++i) {
                    const QByteArray piece = QByteArray::number(i) + ',';
                    backlog.append(piece);
                    all += piece;
                }
            }
        }
        // more is false only if the drain passed 500 bytes, so the late appends really took place.
        QVERIFY(!more);
        QCOMPARE(taken, all);
        // No byte may be counted as lost while spilling and reading back.
        QCOMPARE(backlog.lost(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TestCommLog)
#include "tst_commlog.moc"
