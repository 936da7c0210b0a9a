// velmora --replay RECORD --pty LINK, run as the built program without a
// display: a session recorded against the test device is played back, and
// the same script gets the same answers from it and sends the same bytes.
#include "fakedevice.h"
#include "scriptonport.h"
#include "sessionrecordfile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Strips DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM from the child's environment, so the replay
// has to run with no display to reach. XDG_CONFIG_HOME points into the test's temporary directory,
// which keeps the child's settings out of the user's own configuration.
QProcessEnvironment withoutDisplay(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

// The bytes of the record's entries of one kind, joined.
QByteArray bytesOf(const QList<SessionEntry> &entries, SessionEntry::Kind kind)
{
    // Joins in record order, so two records compare equal only when they carry the same bytes in
    // the same order, however those bytes were split into entries; Tx entries "\radmin" and "\r"
    // give "\radmin\r".
    QByteArray out;
    for (const SessionEntry &e : entries) {
        if (e.kind == kind)
            out += e.bytes;
    }
    return out;
}

// VELMORA_DIALOGUE_DIR is a build-time string macro, joined to the file name by literal
// concatenation.
const QString example = QStringLiteral(VELMORA_DIALOGUE_DIR "/login.lua");

// Runs the example script on the device at path, recording to record.
bool runExample(const QString &device, const QString &record, QStringList *notes)
{
    // The port is opened before the recorder starts; if either fails, false comes back before any
    // script starts.
    ScriptOnPort rig(device);
    if (!rig.port.setPortOpen(true).ok() || !rig.recorder.start(record).ok())
        return false;
    if (!rig.engine.start(example))
        return false;
    // qWaitFor keeps the event loop turning for up to 20 s, so a script that never ends makes this
    // return false instead of blocking the test.
    if (!QTest::qWaitFor([&rig] { return !rig.engine.running(); }, 20000))
        return false;
    // The recorder is stopped before the test reads the record file back with readSessionRecord.
    rig.recorder.stop();
    *notes = rig.host.notes;
    // The notes are copied even when the run did not pass; it passes only with exactly one end,
    // and that end Passed.
    return rig.host.ends.size() == 1 && rig.host.ends[0].kind == ScriptOutcome::Kind::Passed;
}

} // namespace

class TestReplayMode : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void aReplayAnswersAsTheDeviceDid()
    {
        const QString deviceRecord = m_dir.filePath(QStringLiteral("device.jsonl"));
        const QString replayedRecord = m_dir.filePath(QStringLiteral("replayed.jsonl"));
        const QString link = m_dir.filePath(QStringLiteral("replayed-device"));
        QStringList deviceNotes, replayNotes;
        {
            FakeDevice device;
            QVERIFY(device.isReady());
            QVERIFY(runExample(device.devicePath(), deviceRecord, &deviceNotes));
        }

        QProcess replay;
        replay.setProcessEnvironment(withoutDisplay(m_dir.path()));
        replay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        replay.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--replay"), deviceRecord, QStringLiteral("--pty"), link});
        QVERIFY(replay.waitForStarted(20000));
        // Empty body: waits until a whole line can be read, giving up after a 20 s stretch with no
        // data.
        while (!replay.canReadLine() && replay.waitForReadyRead(20000)) {
        }
        // The replay's first line on standard output is the path of the link it made, followed by
        // a newline.
        QCOMPARE(replay.readLine(), (link + QLatin1Char('\n')).toLocal8Bit());
        QVERIFY(QFileInfo(link).isSymLink());

        // symLinkTarget gives the pseudo-terminal behind the link, and the same script runs
        // against it while a second record is kept.
        QVERIFY(runExample(QFile::symLinkTarget(link), replayedRecord, &replayNotes));
        QCOMPARE(replayNotes, deviceNotes);
        QCOMPARE(replayNotes, QStringList({"temperature 41.5"}));

        ::kill(pid_t(replay.processId()), SIGTERM);
        QVERIFY(replay.waitForFinished(20000));
        QCOMPARE(replay.exitStatus(), QProcess::NormalExit);
        QCOMPARE(replay.exitCode(), 0);
        // exists() follows the link and isSymLink() does not, so a dangling link left behind fails
        // the second check.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());

        // One problems list serves both reads, so a problem in either record fails the test.
        QStringList problems;
        const QList<SessionEntry> fromDevice = readSessionRecord(deviceRecord, &problems);
        const QList<SessionEntry> fromReplay = readSessionRecord(replayedRecord, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // Every word the script sent ends in a carriage return, and one lone carriage return comes
        // first.
        QCOMPARE(bytesOf(fromDevice, SessionEntry::Kind::Tx), QByteArray("\radmin\rsecret\rstatus\rlogout\r"));
        QCOMPARE(bytesOf(fromReplay, SessionEntry::Kind::Tx), bytesOf(fromDevice, SessionEntry::Kind::Tx));
        QCOMPARE(bytesOf(fromReplay, SessionEntry::Kind::Rx), bytesOf(fromDevice, SessionEntry::Kind::Rx));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        // One valid line holding a single tx entry (hex 41, text "A"); the rows add a second line,
        // or leave out or misuse --pty. "%link" and "%record" are replaced in refusals().
        const QByteArray good = "{\"n\":1,\"t\":\"2026-12-13T15:54:37.000000+00:00\",\"s\":1.0,\"kind\":\"tx\","
                                "\"source\":\"key\",\"hex\":\"41\",\"text\":\"A\"}\n";
        QTest::newRow("a damaged line") << good + "[1]\n" << QStringList{"--pty", "%link"}
                                        << "%record: line 2: not a JSON object\n";
        QTest::newRow("no link") << good << QStringList() << "--replay needs --pty LINK: the path where the link to "
                                                             "the device goes.\n";
        QTest::newRow("a file where the link goes") << good << QStringList{"--pty", "%record"}
                                                    << "%record exists and is not a link; give another path.\n";
    }

    void refusals()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        // The same file serves every row; Truncate removes the last row's text before this one's
        // is written.
        const QString path = m_dir.filePath(QStringLiteral("refused.jsonl"));
        const QString link = m_dir.filePath(QStringLiteral("refused-link"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(record);
        f.close();
        QStringList args{QStringLiteral("--replay"), path};
        for (const QString &o : options)
            args << QString(o).replace(QLatin1String("%link"), link).replace(QLatin1String("%record"), path);
        QProcess replay;
        replay.setProcessEnvironment(withoutDisplay(m_dir.path()));
        replay.start(QStringLiteral(VELMORA_PROGRAM), args);
        QVERIFY(replay.waitForFinished(20000));
        // Each refusal exits with code 2 and writes exactly the expected message to standard
        // error.
        QCOMPARE(replay.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(replay.readAllStandardError()), QString(message).replace(QLatin1String("%record"), path));
        // No refusal leaves a link at the path.
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestReplayMode)
#include "tst_replaymode.moc"
