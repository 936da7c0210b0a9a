// velmora --script FILE, run as the built program without a display against
// the Python test device: the exit status for a pass, a fail, the time
// limit, a syntax error and a port that cannot be opened; the received
// stream on standard output, notes and errors on standard error; the JUnit
// report read back as XML; the record with the script's own source.
#include "fakedevice.h"
#include "sessionrecordfile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Passes on the system environment without the variables a Qt GUI platform uses to find or choose
// a display, so the program has to run its script mode headless. XDG_CONFIG_HOME points inside the
// test directory, so the program looks for its configuration there and not in the user's.
QProcessEnvironment withoutDisplay(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

const QByteArray login = "send('\\r')\n"
                         "assert(expect('login: ', 5), 'no login prompt')\n"
                         "send('admin\\r')\n"
                         "expect('Password: ', 5)\n"
                         "send('secret\\r')\n"
                         "assert(expect('> ', 5), 'no shell prompt')\n";

// Result of one run of the program. status stays -1 when the run passed the 30 s limit or did not
// end normally, and out and err stay empty after a timeout.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// One test case of a JUnit report: its name and what its child says.
struct JUnitCase
{
    QString name;
    QString outcome;   // "", "failure" or "error"
    QString message;
};

// Together with toString below, this lets QCOMPARE compare lists of JUnitCase and print both sides
// when they differ.
bool operator==(const JUnitCase &a, const JUnitCase &b)
{
    return a.name == b.name && a.outcome == b.outcome && a.message == b.message;
}

char *toString(const JUnitCase &c)
{
    // QTest::toString returns a newly allocated C string, which QTest frees after printing it.
    return QTest::toString(QStringLiteral("%1 [%2] %3").arg(c.name, c.outcome, c.message));
}

// Reads the test cases of a report; fails on anything that is not XML or
// where the counts of the suite disagree with its cases.
bool readJUnit(const QByteArray &xml, QList<JUnitCase> *cases, QString *problem)
{
    // Only start elements are looked at. A testsuite sets the three counts, and a later testsuite
    // would overwrite them. Each testcase appends a case with an empty outcome, and a failure or
    // error element fills in the outcome and message of the case appended last. Example: cases
    // "status" with no child and "echo" with a failure give 1 failure and 0 errors, and they must
    // sit under tests="2" failures="1" errors="0".
    QXmlStreamReader r(xml);
    // Starting at -1 means a report with no testsuite element always fails the count check, since
    // cases->size() is never negative.
    int tests = -1, failures = -1, errors = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("testsuite")) {
            tests = r.attributes().value(QLatin1String("tests")).toInt();
            failures = r.attributes().value(QLatin1String("failures")).toInt();
            errors = r.attributes().value(QLatin1String("errors")).toInt();
        } else if (r.name() == QLatin1String("testcase")) {
            cases->append({r.attributes().value(QLatin1String("name")).toString(), QString(), QString()});
        } else if (r.name() == QLatin1String("failure") || r.name() == QLatin1String("error")) {
            // A failure or error before any testcase has no case to belong to. The comma
            // expression sets problem and returns false.
            if (cases->isEmpty())
                return *problem = QStringLiteral("a result outside a test case"), false;
            cases->last().outcome = r.name().toString();
            cases->last().message = r.attributes().value(QLatin1String("message")).toString();
        }
    }
    // XML errors are only checked after the loop: on an error atEnd() turns true, so a broken or
    // cut-off document ends the loop and is reported here.
    if (r.hasError())
        return *problem = r.errorString(), false;
    int f = 0, e = 0;
    for (const JUnitCase &c : *cases) {
        // Each comparison adds 1 when true and 0 when false.
        f += c.outcome == QLatin1String("failure");
        e += c.outcome == QLatin1String("error");
    }
    // Example: tests="1" failures="0" errors="0" over one case with a failure child gives the
    // problem "counts 1/0/0 for 1 cases".
    if (tests != cases->size() || failures != f || errors != e)
        return *problem = QStringLiteral("counts %1/%2/%3 for %4 cases").arg(tests).arg(failures).arg(errors).arg(cases->size()),
               false;
    return true;
}

} // namespace

class TestScriptMode : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Returns an empty string when the file cannot be opened or is written short. Callers hand the
    // result straight to the program as the --script value.
    QString write(const QString &name, const QByteArray &text)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return QString();
        return f.fileName();
    }

    // Runs the built program with a 30 s limit. On timeout the child is killed and given up to 5 s
    // to be reaped, and the default Run, status -1 with no output, is returned. A crash also gives
    // -1. The working directory is the test directory, so relative paths the program uses land
    // there.
    Run run(const QStringList &arguments)
    {
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(m_dir.filePath(QStringLiteral("config"))));
        program.setWorkingDirectory(m_dir.path());
        // VELMORA_PROGRAM is a preprocessor definition holding the path of the built program.
        program.start(QStringLiteral(VELMORA_PROGRAM), arguments);
        Run r;
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished(5000);
            return r;
        }
        r.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        r.out = program.readAllStandardOutput();
        r.err = program.readAllStandardError();
        return r;
    }

private slots:
    // Every test writes its scripts, reports and records into m_dir, so a directory that could not
    // be made stops them all.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row gives the script source, extra options, the expected exit status, the exact
    // standard error text and the cases the JUnit report must hold. The statuses used: 0 for a
    // pass, 1 for a failure or the time limit, and 2 for a syntax or run-time error.
    void exitStatus_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<JUnitCase>>("report");

        QTest::newRow("pass") << login + "send('status\\r')\nassert(expect('OK\\r\\n', 5))\nnote('checked')\n"
                              << QStringList() << 0 << QStringLiteral("s.lua:9: checked\ns.lua passed\n")
                              << QList<JUnitCase>{{"s.lua", "", ""}};
        // The match's third value is the captured temperature. The fail text and the report
        // message both carry it as received, here 41.5.
        QTest::newRow("fail") << login + "send('status\\r')\n"
                                         "local _, _, t = expect(re[[TEMP ([\\d.]+)]], 5)\n"
                                         "if tonumber(t) > 40 then fail('too hot: ' .. t) end\n"
                              << QStringList() << 1 << QStringLiteral("s.lua failed: too hot: 41.5\n")
                              << QList<JUnitCase>{{"s.lua", "failure", "too hot: 41.5"}};
        // math.huge lets the expect wait without end, so only --timeout 1 ends the run. Standard
        // error names the script, and the report message does not.
        QTest::newRow("a device that never answers, within the time limit")
            << login + "send('hang\\r')\nexpect('DONE', math.huge)\n" << QStringList{"--timeout", "1"} << 1
            << QStringLiteral("The script s.lua did not end within 1 s and was stopped.\n")
            << QList<JUnitCase>{{"s.lua", "failure", "The script did not end within 1 s."}};
        // This row has no login lines, so the greeting check in exitStatus is skipped for it.
        QTest::newRow("syntax error") << QByteArray("send('x')\nif then\n") << QStringList() << 2
                                      << QStringLiteral("s.lua:2: unexpected symbol near 'then'\n")
                                      << QList<JUnitCase>{{"s.lua", "error", "s.lua:2: unexpected symbol near 'then'"}};
        QTest::newRow("run-time error") << login + "local t\nt.x = 1\n" << QStringList() << 2
                                        << QStringLiteral("s.lua:8: attempt to index a nil value (local 't')\n")
                                        << QList<JUnitCase>{
                                               {"s.lua", "error", "s.lua:8: attempt to index a nil value (local 't')"}};
        // Each test block becomes its own report case. "status" passes and "echo" fails, so the
        // run exits 1 and standard error names only the failing block.
        QTest::newRow("test blocks") << login + "test('status', function()\n"
                                                "  send('status\\r')\n"
                                                "  if not expect('MODE run', 5) then fail('not running') end\n"
                                                "end)\n"
                                                "test('echo', function()\n"
                                                "  send('echo hi\\r')\n"
                                                "  if not expect('bye', 0.5) then fail('no bye') end\n"
                                                "end)\n"
                                     << QStringList() << 1
                                     << QStringLiteral("s.lua failed: Test \"echo\" failed: no bye\n")
                                     << QList<JUnitCase>{{"status", "", ""}, {"echo", "failure", "no bye"}};
    }
    void exitStatus()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QList<JUnitCase>, report);
        // A fresh device for each row. link() is the path handed to the program as --device.
        FakeDevice device;
        QVERIFY(device.isReady());
        const QString junit = m_dir.filePath(QStringLiteral("report.xml"));
        // Removing the previous row's report means a run that writes none fails the open below
        // instead of reading old results.
        QFile::remove(junit);
        const Run r = run(QStringList{"--script", write(QStringLiteral("s.lua"), script), "--device", device.link(),
                                      "--settings", "9600,n,8,1", "--junit", junit}
                          + options);
        QCOMPARE(r.status, status);
        QCOMPARE(QString::fromUtf8(r.err), error);
        // Whatever ran, the device's greeting came out on standard output.
        if (script.startsWith("send('\\r')"))
            QVERIFY2(r.out.contains("boot: ROM v1.2, RAM 64K ok\r\nlogin: admin"), r.out.constData());
        QFile file(junit);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<JUnitCase> cases;
        QString problem;
        QVERIFY2(readJUnit(file.readAll(), &cases, &problem), qPrintable(problem));
        QCOMPARE(cases, report);
    }

    // Every Tx entry in the record must come from the script, with the file path exactly as passed
    // and the line of one of the three send calls. Together their bytes must be what the login
    // lines send. Event entries with code 0 are collected as notes.
    void theRecordHoldsTheScriptsBytes()
    {
        FakeDevice device;
        QVERIFY(device.isReady());
        const QString record = m_dir.filePath(QStringLiteral("run.jsonl"));
        const QString script = write(QStringLiteral("r.lua"), login + "note('logged in')\n");
        const Run r = run({"--script", script, "--device", device.link(), "--record", record});
        QCOMPARE(r.status, 0);
        QByteArray sent;
        QStringList problems;
        QStringList notes;
        // Problems found while reading the record are gathered into problems and must be none once
        // the loop ends.
        for (const SessionEntry &e : readSessionRecord(record, &problems)) {
            if (e.kind == SessionEntry::Kind::Event && e.code == 0)
                notes << e.text;
            if (e.kind != SessionEntry::Kind::Tx)
                continue;
            sent += e.bytes;
            QCOMPARE(int(e.cause.source), int(SendSource::Script));
            QCOMPARE(e.cause.file, script);
            QVERIFY(e.cause.line == 1 || e.cause.line == 3 || e.cause.line == 5);
        }
        QCOMPARE(problems, QStringList());
        QCOMPARE(sent, QByteArray("\radmin\rsecret\r"));
        // A note goes into the record with the script's name and line.
        QCOMPARE(notes, QStringList{QStringLiteral("note r.lua:7: logged in")});
    }

    // Each row gives extra arguments and a piece of text that standard error must contain.
    void badStarts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("a device that is not there")
            << QStringList{"--device", "/nonexistent/tty"} << QStringLiteral("/nonexistent/tty");
        QTest::newRow("a missing script") << QStringList() << QStringLiteral("missing.lua");
        QTest::newRow("a time limit that is no number")
            << QStringList{"--timeout", "soon"} << QStringLiteral("--timeout needs a number of seconds above 0");
        QTest::newRow("both port and device")
            << QStringList{"--port", "1", "--device", "/dev/null"} << QStringLiteral("cannot be given together");
    }
    void badStarts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // The missing-script row points at a file that is never written. The other rows use a
        // valid one-line script, so their failure can only come from the arguments.
        const QString script = QTest::currentDataTag() == QByteArray("a missing script")
                                   ? m_dir.filePath(QStringLiteral("missing.lua"))
                                   : write(QStringLiteral("ok.lua"), "pass()\n");
        const Run r = run(QStringList{"--script", script} + arguments);
        // Every bad start exits with status 2 and writes nothing to standard output. No device is
        // started, so these runs never get as far as talking to one.
        QCOMPARE(r.status, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(error), r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }
};

QTEST_MAIN(TestScriptMode)
#include "tst_scriptmode.moc"
