// The session record of the whole program, its real serial port on a
// pseudo-terminal whose far end the test plays, on the fake clock: typed
// keys, a PRESS command with a pause, a RELEASE command, replies, line events
// on loop://, a flood, and a record that can no longer be written.
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "ptypair.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "serial/serialport.h"
#include "sessionrecordfile.h"
#include "temporarystore.h"
#include "transfer/sessionrecorder.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// Slot 1: PRESS "pulse" sends P, pauses 0.2 s, sends Q; RELEASE "let go" sends R.
QByteArray commandFile()
{
    // Builds the command file for ten slots. Every slot starts with the same four lines, followed
    // by a name line and a bytes line for PRESS and then for RELEASE. Only slot 1 fills them in,
    // and slots 2 to 10 get empty lines.
    QByteArray out;
    for (int s = 1; s <= 10; ++s) {
        out += "$\r\n~\r\n$\r\n~\r\n";
        out += (s == 1 ? "pulse\r\nP~2Q\r\n" : "\r\n\r\n");
        out += (s == 1 ? "let go\r\nR\r\n" : "\r\n\r\n");
    }
    return out;
}

// Members are destroyed in reverse order, so app goes first and port next, each before the objects
// passed to its constructor. dir comes before path because path's initializer reads it.
struct Program
{
    QTemporaryDir dir;
    PtyPair pty;
    FakeClock clock;
    ScriptedWaitBox waitBox;
    ScriptedPrompts prompts;
    TemporaryStore settings;
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<TerminalApp> app;
    QString path = dir.filePath(QStringLiteral("session.jsonl"));

    // Starts the program with Com1 on the pty, recording to path, port open.
    bool start()
    {
        // The current directory is changed for the whole process, so transmit.dat, written by its
        // bare name below, lands in the temporary directory.
        if (!dir.isValid() || !pty.isValid() || !QDir::setCurrent(dir.path()))
            return false;
        QFile commands(QStringLiteral("transmit.dat"));
        if (!commands.open(QIODevice::WriteOnly) || commands.write(commandFile()) < 0)
            return false;
        commands.close();
        // Com1 is mapped to the pty's slave side and saved before the port and the app are
        // created.
        settings.store().setText(QStringLiteral("Ports/Com1"), pty.slavePath());
        if (!settings.store().write())
            return false;
        port = createSerialComm(clock, waitBox, settings);
        app = std::make_unique<TerminalApp>(*port, clock, prompts, settings, dir.path());
        app->startUp();
        // Recording starts before the port opens, which is why "port recording" comes before "port
        // opened" in the words.
        app->record(path);
        item("mnuOpen")->trigger();
        // Start counts as done only if the menu open actually opened the port and the recorder is
        // still recording.
        return port->portOpen() && app->recorder()->recording();
    }
    QAction *item(const char *name) const { return app->window()->menuItem(QLatin1String(name)); }
    const SessionHistory &history() const { return app->recorder()->history(); }
    qsizetype entries() const { return history().size(); }
    // Needs a non-empty history.
    const SessionEntry &last() const { return history().at(history().size() - 1); }
    // Lets the far end's bytes reach the program and its record.
    bool answer(const QByteArray &bytes)
    {
        // Waits up to 5 s for at least one new entry, not for every byte written. The fake clock
        // is not moved here.
        const qsizetype before = entries();
        return pty.write(bytes) && QTest::qWaitFor([&] { return entries() > before; }, 5000);
    }
    QStringList words() const
    {
        QStringList problems;
        QStringList out;
        for (const SessionEntry &e : readSessionRecord(path, &problems))
            out << entryWords(e);
        return out + problems;
    }
};

// The descriptor this process writes path through.
int descriptorOf(const QString &path)
{
    // Linux only: each entry in /proc/self/fd is a link to what that descriptor has open. Both
    // sides are canonical paths, and -1 means the file is not open in this process.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target)
            return fd.fileName().toInt();
    }
    return -1;
}

} // namespace

class TestSessionOnPty : public QObject
{
    Q_OBJECT
private slots:
    void scriptedSession()
    {
        Program p;
        QVERIFY(p.start());
        frmTerminal *w = p.app->window();
        QVERIFY(p.item("mnuStopRecording")->isEnabled());

        QTest::keyClicks(w->txtTxData(), QStringLiteral("AT"));
        QTest::keyClick(w->txtTxData(), Qt::Key_Return);
        // Reads exactly the three bytes typed: A, T and Return sent as a carriage return.
        QCOMPARE(p.pty.read(3), QByteArray("AT\r"));
        // OK comes 7 after the key and the line end 13 later. The reply in the words below then
        // reads 7.000 and 20.000.
        p.clock.advance(7);
        QVERIFY(p.answer("OK"));
        p.clock.advance(13);
        QVERIFY(p.answer("\r\n"));
        // No more bytes arrive in this gap of 60, and the reply for entry id 5 is only written
        // after it.
        p.clock.advance(60);
        // The recorder's own timer notices the gap and writes the reply.
        QTRY_VERIFY_WITH_TIMEOUT(p.history().find(5) && p.history().find(5)->replyKnown, 5000);

        auto *tx = w->findChild<QPushButton *>(QStringLiteral("CommandTX"));
        // A press and a release of the command button run slot 1's PRESS and then its RELEASE, so
        // P, Q and R reach the far end in that order.
        QTest::mousePress(tx, Qt::LeftButton);
        QTest::mouseRelease(tx, Qt::LeftButton);
        QCOMPARE(p.pty.read(3), QByteArray("PQR"));
        p.clock.advance(4);
        QVERIFY(p.answer("done\r\n"));
        p.clock.advance(60);
        QTRY_VERIFY_WITH_TIMEOUT(p.last().kind == SessionEntry::Kind::Rx && p.history().find(p.last().replyTo)
                                     && p.history().find(p.last().replyTo)->replyKnown,
                                 5000);

        // Line events come from the loopback device when DTR changes.
        p.item("mnuOpen")->trigger();
        QVERIFY(p.port->setCommPort(16));
        p.item("mnuOpen")->trigger();
        QVERIFY(p.port->portOpen());
        p.item("mnuDTREnable")->trigger();
        // The words show two events after DTR changes, CD (5) and then DSR (4). Waiting for code 4
        // as the last entry waits for both.
        QTRY_VERIFY_WITH_TIMEOUT(p.last().kind == SessionEntry::Kind::Event && p.last().code == 4, 5000);
        p.item("mnuStopRecording")->trigger();
        QVERIFY(!p.app->recorder()->recording());
        QVERIFY(!p.item("mnuStopRecording")->isEnabled());

        // Every list position is one below the id that entries point at. The reply e[7] is of 5,
        // the Return key at e[4], and the OK at e[5] answers that same key.
        QCOMPARE(p.words(), (QStringList{
                                "port recording", "port opened",
                                "tx key 41", "tx key 54", "tx key 0d", "rx 4f4b", "rx 0d0a", "reply 7.000 20.000",
                                "command start press 1", "tx press 1 50", "command pause press 1 200", "tx press 1 51",
                                "command end press 1", "command start release 1", "reply none none",
                                "tx release 1 52", "command end release 1", "rx 646f6e650d0a", "reply 4.000 4.000",
                                "port closed", "port port", "port opened", "port dtr",
                                "event 5 Change in CD Detected", "event 4 Change in DSR Detected",
                            }));
        QStringList problems;
        const QList<SessionEntry> e = readSessionRecord(p.path, &problems);
        // The pause shows on the clock: Q went out 200 ms after P.
        QCOMPARE(e[11].us - e[9].us, 200000);
        QCOMPARE(e[9].cause.name, QByteArray("pulse"));
        QCOMPARE(e[15].cause.name, QByteArray("let go"));
        QCOMPARE(e[5].replyTo, 5);
        QCOMPARE(e[7].of, 5);
        QCOMPARE(e[14].of, 13);
        QCOMPARE(e[18].of, 17);
        QCOMPARE(e[21].port.port, QStringLiteral("Com16 (loop://)"));
        QVERIFY(e[22].port.dtr);
    }

    // Every byte of a flood is in the record, in order, one entry per read.
    void floodIsRecordedByteForByte()
    {
        Program p;
        QVERIFY(p.start());
        // 1 MiB of bytes from a generator seeded with 12, so every run floods the same bytes. The
        // cast to char keeps the low 8 bits.
        QByteArray flood(qsizetype(1) << 20, Qt::Uninitialized);
        std::mt19937 random(12);
        for (char &c : flood)
            c = char(random());
        QVERIFY(p.pty.write(flood));
        // Something must be on screen before the record is polled.
        QTRY_COMPARE_WITH_TIMEOUT(p.app->window()->txtTerm()->pane().length() > 0, true, 5000);
        QByteArray recorded;
        // The lambda is called right away on each poll and rebuilds recorded from the start each
        // time.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                recorded.clear();
                for (qsizetype i = 0; i < p.history().size(); ++i) {
                    if (p.history().at(i).kind == SessionEntry::Kind::Rx)
                        recorded += p.history().at(i).bytes;
                }
                return recorded.size() >= flood.size();
            }(),
            20000);
        // Stopping the recorder before reading lets the comparison cover the whole file.
        p.app->recorder()->stop();
        QStringList problems;
        QByteArray fromFile;
        int reads = 0;
        for (const SessionEntry &e : readSessionRecord(p.path, &problems)) {
            if (e.kind == SessionEntry::Kind::Rx) {
                fromFile += e.bytes;
                ++reads;
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QCOMPARE(fromFile.size(), flood.size());
        QVERIFY(fromFile == flood);
        // More than one Rx entry shows the megabyte arrived in several reads and was recorded one
        // entry per read.
        QVERIFY(reads > 1);
    }

    // A record that can no longer be written: one message, the recording
    // stops, and the terminal goes on receiving.
    void terminalGoesOnWhenTheRecordFails_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("folder removed") << false;
    }
    void terminalGoesOnWhenTheRecordFails()
    {
        QFETCH(bool, fullDisk);
        Program p;
        // The record goes in a subfolder of its own, so the folder-removed row can delete it
        // without touching transmit.dat or settings.
        QVERIFY(QDir().mkpath(p.dir.filePath(QStringLiteral("records"))));
        p.path = p.dir.filePath(QStringLiteral("records/session.jsonl"));
        QVERIFY(p.start());
        QVERIFY(p.answer("one"));
        if (fullDisk) {
            // dup2 puts /dev/full behind the record's own descriptor. The file stays open, but
            // every later write to it fails with ENOSPC.
            const int full = ::open("/dev/full", O_WRONLY);
            const int fd = descriptorOf(p.path);
            QVERIFY(full >= 0 && fd >= 0);
            QVERIFY(::dup2(full, fd) == fd);
            ::close(full);
        } else {
            QVERIFY(QDir(p.dir.filePath(QStringLiteral("records"))).removeRecursively());
            p.clock.advance(300);
        }
        // "two" is the first data after the failure. Writing it ends the recording and brings up
        // exactly one message.
        QVERIFY(p.pty.write("two"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.app->recorder()->recording(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(p.prompts.messages().size(), 1, 5000);
        QVERIFY(p.pty.write("three"));
        QTRY_VERIFY_WITH_TIMEOUT(p.app->window()->txtTerm()->pane().text().endsWith("three"), 5000);
        // Still one message after "three": once the recording has stopped, more data brings up no
        // further message.
        QCOMPARE(p.prompts.messages().size(), 1);
        const ScriptedPrompts::Question q = p.prompts.messages().first();
        QVERIFY2(q.text.contains(fullDisk ? QStringLiteral("No space left on device")
                                          : QStringLiteral("has been removed")),
                 qPrintable(q.text));
        QCOMPARE(q.icon, Prompts::Icon::Warning);
        QVERIFY(p.port->portOpen());
        QVERIFY(!p.item("mnuStopRecording")->isEnabled());
        // All three chunks reach the screen in order, before, during and after the failure.
        QCOMPARE(p.app->window()->txtTerm()->pane().text(), QByteArray("onetwothree"));
    }

    // The session group in the File menu, between Send File and the transfer
    // group above Exit.
    void fileMenuHasTheGroup()
    {
        // Separators are listed as "-". The expected list puts the session group between Send File
        // and the protocol group, each set off by separators, with Exit last.
        Program p;
        QVERIFY(p.start());
        QStringList items;
        for (QAction *a : p.app->window()->findChild<QMenu *>(QStringLiteral("mnuFile"))->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char(' ') + a->text());
        QCOMPARE(items, (QStringList{"mnuClrDisplay Clear Display", "mnuCmdEdit Command Edit",
                                     "mnuOpenLog Open Log...", "mnuCloseLog Close Log", "-",
                                     "mnuSendText &Send File...", "-", "mnuRecordSession Record Session...",
                                     "mnuStopRecording Stop Recording", "mnuSession Session...", "-",
                                     "mnuSendProtocol Send with Protocol...",
                                     "mnuReceiveProtocol Receive with Protocol...",
                                     "mnuAutoReceive Receive Automatically", "-", "mnuFileExit Exit"}));
    }
};

QTEST_MAIN(TestSessionOnPty)
#include "tst_sessiononpty.moc"
