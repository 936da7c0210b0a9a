// Scripts against the Python test device on a pseudo-terminal, through the
// real serial port and the real clock: log in, run a command, check its
// multi-line answer, fail cleanly when the device answers late or never. The
// same dialogue driven by Debian's expect puts the same bytes on the wire.
#include "fakedevice.h"
#include "scriptonport.h"

#include <QProcess>
#include <QtTest>

namespace {

using PtyRig = ScriptOnPort;

// The shared login prelude: each expect waits up to 5 s, and assert gives a message when the login
// or shell prompt is missing; the Password expect has no assert.
const QByteArray loginLines = "send('\\r')\n"
                              "assert(expect('login: ', 5), 'no login prompt')\n"
                              "send('admin\\r')\n"
                              "expect('Password: ', 5)\n"
                              "send('secret\\r')\n"
                              "assert(expect('> ', 5), 'no shell prompt')\n";

constexpr int passed = int(ScriptOutcome::Kind::Passed);
constexpr int failed = int(ScriptOutcome::Kind::Failed);

} // namespace

class TestScriptsOnPty : public QObject
{
    Q_OBJECT
private slots:
    // The example script: logs in, reads the status, logs out.
    void theExampleLogsInAndChecksTheStatus()
    {
        // Runs the device on a pseudo-terminal; isReady must hold before the rig opens it.
        FakeDevice device;
        QVERIFY(device.isReady());
        PtyRig rig(device.devicePath());
        const Result opened = rig.port.setPortOpen(true);
        // Prints the port's error text if opening fails.
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        QVERIFY(rig.engine.start(QStringLiteral(VELMORA_DIALOGUE_DIR "/login.lua")));
        // The real clock is in use, so the test polls with events running for up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.running(), 20000);
        QCOMPARE(rig.host.ends.size(), 1);
        QCOMPARE(rig.host.ends[0].message, QString());
        QCOMPARE(int(rig.host.ends[0].kind), passed);
        QCOMPARE(rig.host.notes, QStringList({"temperature 41.5"}));
        // The renderer holds only what the script sent, the carriage returns included.
        QCOMPARE(rig.shown.shown, QByteArray("\radmin\rsecret\rstatus\rlogout\r"));
        // The device's reply to logout and its new login prompt close what was received.
        QVERIFY2(rig.received.endsWith("logout\r\nbye\r\nlogin: "), rig.received.constData());
    }

    void dialogues_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");

        // The loop collects lines that start with an upper-case word and stops at OK, when expect
        // returns index 2; its note is checked in dialogues.
        QTest::newRow("a multi-line answer")
            << QStringList() << loginLines + "send('status\\r')\n"
                                             "local answer = {}\n"
                                             "while true do\n"
                                             "  local i, line = expect({re[[[A-Z]+ [^\\r]*\\r\\n]], 'OK\\r\\n'}, 5)\n"
                                             "  if i ~= 1 then break end\n"
                                             "  answer[#answer + 1] = line\n"
                                             "end\n"
                                             "note(#answer, table.concat(answer))"
            << passed << QString();
        // The device must answer with 'Login incorrect', index 2, or the script fails.
        QTest::newRow("wrong password")
            << QStringList() << QByteArray("send('\\r') expect('login: ', 5)\n"
                                           "send('admin\\r') expect('Password: ', 5)\n"
                                           "send('guess\\r')\n"
                                           "local i = expect({'> ', 'Login incorrect'}, 5)\n"
                                           "if i ~= 2 then fail('logged in with a wrong password') end")
            << passed << QString();
        // --late 0.3 makes the device answer late; the script checks that at least 0.25 s passed
        // within a 3 s timeout.
        QTest::newRow("an answer that comes late")
            << QStringList{"--late", "0.3"} << loginLines + "send('late\\r')\n"
                                                            "local t = now()\n"
                                                            "if not expect('DONE\\r\\n', 3) then fail('no DONE') end\n"
                                                            "if now() - t < 0.25 then fail('too early') end"
            << passed << QString();
        // Nothing matches within 0.3 s, and before() holds what came instead, which the expected
        // message shows as "hang".
        QTest::newRow("an answer that never comes")
            << QStringList() << loginLines + "send('hang\\r')\n"
                                             "if not expect('> ', 0.3) then\n"
                                             "  fail('no answer to hang: ' .. before())\n"
                                             "end"
            << failed << "no answer to hang: hang";
        // The command text keeps its pause and its $0D carriage return, and the device's answer
        // must hold AB.
        QTest::newRow("a command text with its pauses")
            << QStringList() << loginLines + "command('echo A~1B$0D')\n"
                                             "if not expect('\\r\\nAB\\r\\n> ', 5) then fail('no echo') end"
            << passed << QString();
    }

    void dialogues()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, script);
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeDevice device(options);
        QVERIFY(device.isReady());
        PtyRig rig(device.devicePath());
        QVERIFY(rig.port.setPortOpen(true).ok());
        QVERIFY(rig.engine.startText(script, QStringLiteral("/scripts/dialogue.lua")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.running(), 20000);
        QCOMPARE(rig.host.ends.size(), 1);
        QCOMPARE(rig.host.ends[0].message, message);
        QCOMPARE(int(rig.host.ends[0].kind), kind);
        // Only this row notes anything: three lines with their count.
        if (QByteArray(QTest::currentDataTag()) == "a multi-line answer")
            QCOMPARE(rig.host.notes, QStringList({"3 UPTIME 1234 s\r\nTEMP 41.5 C\r\nMODE run\r\n"}));
    }

    // The example script and the same dialogue in expect's language, each
    // against a device of its own that keeps a transcript.
    void theSameBytesAsExpect()
    {
        QByteArray scriptReceived, scriptSent;
        {
            // true makes the device keep a transcript, read through received() and sent() after
            // stop().
            FakeDevice device({}, true);
            QVERIFY(device.isReady());
            PtyRig rig(device.devicePath());
            QVERIFY(rig.port.setPortOpen(true).ok());
            QVERIFY(rig.engine.start(QStringLiteral(VELMORA_DIALOGUE_DIR "/login.lua")));
            QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.running(), 20000);
            QCOMPARE(int(rig.host.ends.value(0).kind), passed);
            (void)rig.port.setPortOpen(false);
            device.stop();
            scriptReceived = device.received();
            scriptSent = device.sent();
        }
        QByteArray expectReceived, expectSent;
        {
            FakeDevice device({}, true);
            QVERIFY(device.isReady());
            QProcess expectProgram;
            expectProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The expect program runs the same dialogue from its own script file against the
            // device's link.
            expectProgram.start(QStringLiteral("expect"),
                                {QStringLiteral("-f"), QStringLiteral(VELMORA_DIALOGUE_DIR "/login.exp"), device.link()});
            // A 30 s wait; the dialogue must end with exit code 0.
            QVERIFY(expectProgram.waitForFinished(30000));
            QCOMPARE(expectProgram.exitCode(), 0);
            device.stop();
            expectReceived = device.received();
            expectSent = device.sent();
        }
        QCOMPARE(scriptReceived, QByteArray("\radmin\rsecret\rstatus\rlogout\r"));
        // Both directions must match byte for byte.
        QCOMPARE(scriptReceived, expectReceived);
        QCOMPARE(scriptSent, expectSent);
    }
};

QTEST_GUILESS_MAIN(TestScriptsOnPty)
#include "tst_scriptsonpty.moc"
