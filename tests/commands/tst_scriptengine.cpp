// The script engine over a fake port and clock: what a script sends and
// when, what expect and wait_event return, how a script ends (pass, fail,
// errors with their lines, stop, the memory cap, a lost port), and test
// blocks.
#include "commands/commandtable.h"
#include "commands/portscriptline.h"
#include "commands/scriptengine.h"
#include "commands/senderscriptcommands.h"
#include "display/paneinterfaces.h"
#include "fakeclock.h"
#include "fakeclocktimer.h"
#include "fakeport.h"
#include "transfer/linetraffic.h"
#include "writetimeline.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Collects each text passed to renderSent, in order, so a test can compare what the left pane
// would show with what reached the port.
class RecordingRenderer : public SentRenderer
{
public:
    void renderSent(const QByteArray &text) override { shown.append(text); }
    QList<QByteArray> shown;
};

// Keeps each host callback in a list of its own; noteLines and noteFiles stay parallel to notes,
// one entry per note.
class RecordingHost : public ScriptHost
{
public:
    void scriptNote(const QString &text, const ScriptPlace &from) override
    {
        notes.append(text);
        noteLines.append(from.line);
        noteFiles.append(from.file);
    }
    void scriptPrint(const QString &text) override { prints.append(text); }
    void scriptChangedPort(bool open) override { portChanges.append(open); }
    void scriptEnded(const ScriptOutcome &outcome) override
    {
        // The outcome is stored before onEnd runs, so a callback that starts a new script already
        // sees this end counted in ends.
        ends.append(outcome);
        if (onEnd)
            onEnd(outcome);
    }

    QStringList notes;
    QList<int> noteLines;
    QStringList noteFiles;
    QStringList prints;
    QList<bool> portChanges;
    QList<ScriptOutcome> ends;
    // Optional; oneScriptAtATime uses it to start the next script from inside scriptEnded.
    std::function<void(const ScriptOutcome &)> onEnd;
};

// Messages are compared against "t.lua:N", the base name of this path, while place.file is
// compared against the full path.
const QString scriptPath = QStringLiteral("/scripts/t.lua");

// The engine with a fake port (open), clock and timer; bytes go to the port
// through the line, commands through a sender of their own.
struct Rig
{
    FakePort port;
    FakeClock clock;
    // Members are built in declaration order and later ones take references to earlier ones, so
    // this order must be kept: the timer needs the clock, the line needs the traffic, and the
    // engine needs all of them.
    FakeClockTimer timer{clock};
    RecordingRenderer renderer;
    CommandTable table;
    LineTraffic traffic{port};
    PortScriptLine line{traffic, clock, renderer};
    SenderScriptCommands commands{table, traffic, clock, renderer};
    RecordingHost host;
    ScriptEngine engine{port, clock, timer, line, commands, host};
    // The fake clock's time when the rig was built; timeline() reports write times relative to it.
    qint64 start = clock.nowMs();

    Rig()
    {
        // Lets the fake port stamp each write with fake clock time, which writeTimeline turns into
        // offsets such as "A@2000".
        port.clockMs = clock.nowRef();
        (void)port.setPortOpen(true);
    }

    // False when the engine refuses to start, for example while another script is still running
    // (see oneScriptAtATime).
    bool run(const QByteArray &script) { return engine.startText(script, scriptPath); }

    // Lets the event loop run what is due: a resume after data, a slice.
    void settle()
    {
        // A fixed number of rounds rather than a wait until idle, because work done in one round
        // can post more events for the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QString timeline() const { return writeTimeline(port, start); }
    // Gives a default ScriptOutcome when nothing has ended yet, so the checks on kind fail instead
    // of reading an empty list; otherwise it gives the latest end.
    ScriptOutcome outcome() const { return host.ends.isEmpty() ? ScriptOutcome{} : host.ends.last(); }
};

// The kinds are ints so they can sit in a QTest data column and QCOMPARE prints plain numbers.
constexpr int passed = int(ScriptOutcome::Kind::Passed);
constexpr int failed = int(ScriptOutcome::Kind::Failed);
constexpr int error = int(ScriptOutcome::Kind::Error);
constexpr int stopped = int(ScriptOutcome::Kind::Stopped);

} // namespace

class TestScriptEngine : public QObject
{
    Q_OBJECT
private slots:
    // How a script ends: its outcome, its one message and the line.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("script");
        // advanceMs is how far the fake clock moves before the script is settled; a line of 0
        // means the outcome carries no place.
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");

        // An empty script passes with no message and no line.
        QTest::newRow("empty") << QByteArray() << 0 << passed << QString() << 0;
        QTest::newRow("runs to its end") << QByteArray("local x = 1 + 1") << 0 << passed << QString() << 0;
        QTest::newRow("pass") << QByteArray("pass('all good')") << 0 << passed << "all good" << 1;
        QTest::newRow("pass ends the script") << QByteArray("pass('early')\nfail('late')") << 0 << passed << "early" << 1;
        QTest::newRow("fail") << QByteArray("\n\nfail('no prompt')") << 0 << failed << "no prompt" << 3;
        QTest::newRow("fail caught by pcall") << QByteArray("pcall(fail, 'caught')\nsend('not sent')") << 0 << failed
                                              << "caught" << 1;
        QTest::newRow("timeout") << QByteArray("if expect('never', 2) == nil then\n  fail('no answer')\nend") << 2000
                                 << failed << "no answer" << 2;
        QTest::newRow("run-time error") << QByteArray("local t = nil\nlocal x = t.field") << 0 << error
                                        << "t.lua:2: attempt to index a nil value (local 't')" << 2;
        QTest::newRow("error in a function") << QByteArray("local function f()\n  error('broken')\nend\nf()") << 0
                                             << error << "t.lua:2: broken" << 2;
        // Level 0 gives Lua no position, yet the engine still prefixes the message with file and
        // line.
        QTest::newRow("error without a position") << QByteArray("\nerror('plain', 0)") << 0 << error
                                                  << "t.lua:2: plain" << 2;
        // A non-string error object is reported by its type.
        QTest::newRow("error with a table") << QByteArray("error({})") << 0 << error
                                            << "t.lua:1: error (an error object of type table)" << 1;
        QTest::newRow("syntax error") << QByteArray("send('x')\nx = = 1") << 0 << error
                                      << "t.lua:2: unexpected symbol near '='" << 2;
        // These three rows show a reduced library: os.exit and io are absent, and load refuses
        // binary chunks.
        QTest::newRow("no os.exit") << QByteArray("os.exit(3)") << 0 << error
                                    << "t.lua:1: attempt to call a nil value (field 'exit')" << 1;
        QTest::newRow("no io") << QByteArray("io.write('x')") << 0 << error
                               << "t.lua:1: attempt to index a nil value (global 'io')" << 1;
        QTest::newRow("no precompiled chunks") << QByteArray("assert(load(string.dump(function() end)))") << 0 << error
                                               << "t.lua:1: attempt to load a binary chunk (mode is 't')" << 1;
        QTest::newRow("bad argument") << QByteArray("send({})") << 0 << error
                                      << "t.lua:1: bad argument #1 to 'send' (string expected, got table)" << 1;
        // press takes only slots 1 to 10.
        QTest::newRow("bad slot") << QByteArray("press(11)") << 0 << error
                                  << "t.lua:1: bad argument #1 to 'press' (a slot from 1 to 10 expected)" << 1;
        QTest::newRow("bad regular expression") << QByteArray("re('(')") << 0 << error
                                                << "t.lua:1: bad regular expression: missing closing parenthesis at offset 1"
                                                << 1;
        QTest::newRow("bad flag") << QByteArray("re('x', 'q')") << 0 << error
                                  << "t.lua:1: unknown flag \"q\" (flags are i, m, s and x)" << 1;
        // A comparator called by table.sort runs inside C code, so expect cannot wait there and
        // raises an error instead.
        QTest::newRow("expect where it cannot wait")
            << QByteArray("table.sort({2, 1}, function(a, b) expect('x') return a < b end)") << 0 << error
            << "t.lua:1: expect cannot wait here, inside a function that C code called (a metamethod, or the "
               "comparison of table.sort)"
            << 1;
        QTest::newRow("nested test blocks") << QByteArray("test('a', function()\n  test('b', function() end)\nend)") << 0
                                            << error << "t.lua:2: test blocks cannot be nested" << 2;
        // A failed test fails the whole script even though pass follows; the message is prefixed
        // with the test's name.
        QTest::newRow("a test that failed fails the script")
            << QByteArray("test('boots', function() fail('no banner') end)\npass('done')") << 0 << failed
            << "Test \"boots\" failed: no banner" << 1;
    }

    void outcomes()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, advanceMs);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, line);
        Rig rig;
        QVERIFY(rig.run(script));
        // Only the timeout row advances; its script must still be waiting on the clock before the
        // advance.
        if (advanceMs) {
            QVERIFY(rig.engine.running());
            rig.clock.advance(advanceMs);
        }
        rig.settle();
        QVERIFY(!rig.engine.running());
        // Each script ends exactly once.
        QCOMPARE(rig.host.ends.size(), 1);
        QCOMPARE(int(rig.outcome().kind), kind);
        QCOMPARE(rig.outcome().message, message);
        QCOMPARE(rig.outcome().place.line, line);
        if (line)
            QCOMPARE(rig.outcome().place.file, scriptPath);
        // The port must stay untouched, except in the one row whose script starts with send('x').
        QVERIFY(rig.port.writes.isEmpty() || script.startsWith("send('x')"));
    }

    void sentBytesReachThePortAndTheLeftPane()
    {
        Rig rig;
        // The Lua escapes give a NUL, a 255 byte and a newline; an empty send is still recorded as
        // one empty write.
        QVERIFY(rig.run("send('AT\\r')\nsend('\\0\\255\\n')\nsend('')"));
        QCOMPARE(int(rig.outcome().kind), passed);
        // The length 3 is needed because a QByteArray built from a char pointer alone would stop
        // at the NUL.
        const QList<QByteArray> expected{"AT\r", QByteArray("\x00\xff\n", 3), ""};
        QCOMPARE(rig.port.writes, expected);
        // The renderer gets exactly the same pieces as the port.
        QCOMPARE(rig.renderer.shown, expected);
    }

    // The index of the alternative, the text and the captures; before()
    // the bytes ahead of the match. The script goes on from the event loop
    // after the block that completed the match.
    void expectReturnsTheMatch()
    {
        Rig rig;
        // With a list of patterns, expect returns the 1-based index of the one that matched, the
        // matched text and then its captures; the timeout is 5 s.
        QVERIFY(rig.run("local i, m, code = expect({'OK', re('ERR(\\\\d+)')}, 5)\n"
                        "note(i, m, code, before())\n"
                        "note(discard())"));
        // "..ER" cannot match either pattern yet, so the script keeps waiting.
        rig.engine.received("..ER");
        rig.settle();
        rig.engine.received("R42");
        rig.settle();
        // After "R42" the data ends in "ERR42", yet nothing is noted; as this test shows, the
        // match is only reported once ";rest" follows.
        QVERIFY(rig.host.notes.isEmpty());
        rig.engine.received(";rest");
        // received() does not run the script itself; it resumes only when the event loop runs.
        QVERIFY(rig.host.notes.isEmpty());
        rig.settle();
        // Traced: index 2, text "ERR42", capture "42" and before() "..", joined by spaces;
        // discard() then returns the ";rest" left after the match.
        QCOMPARE(rig.host.notes, QStringList({"2 ERR42 42 ..", ";rest"}));
        QCOMPARE(int(rig.outcome().kind), passed);
    }

    // Bytes that came while the script did something else are there for
    // its next expect; a timeout leaves them, and before() shows them.
    void expectSeesWhatCameBefore()
    {
        Rig rig;
        // The first expect has a timeout of 0, so it can match only bytes that are already
        // buffered.
        QVERIFY(rig.run("sleep(1)\n"
                        "note(expect('login: ', 0), before())\n"
                        "note(tostring(expect('Password', 1)), before())"));
        // These bytes arrive while the script is still in sleep(1).
        rig.engine.received("Dev 1.0\r\nlogin: adm");
        rig.clock.advance(1000);
        // After the sleep, 'login: ' matches in the buffer with index 1, before() is "Dev 1.0\r\n"
        // and "adm" stays buffered.
        QCOMPARE(rig.host.notes, QStringList({"1 Dev 1.0\r\n"}));
        rig.clock.advance(999);
        QVERIFY(rig.engine.running());
        rig.clock.advance(1);
        // The 1 s timeout ends at the 1000th ms; tostring turns the nil result into "nil", and
        // before() shows the "adm" that matched nothing.
        QCOMPARE(rig.host.notes, QStringList({"1 Dev 1.0\r\n", "nil adm"}));
    }

    void sleepAndNowRunOnTheProgramsClock()
    {
        Rig rig;
        // now() reports seconds on the fake clock with one decimal: 0.0 at the start and 2.5 after
        // both sleeps.
        QVERIFY(rig.run("note(now())\nsleep(2)\nsend('A')\nsleep(0.5)\nsend('B')\nnote(now())"));
        // At 1999 ms the first sleep has not ended, so nothing is written, and statusText names
        // the file and line where the script waits.
        rig.clock.advance(1999);
        QVERIFY(rig.port.writes.isEmpty());
        QCOMPARE(rig.engine.statusText(), QStringLiteral("t.lua:2"));
        // A single advance to 2500 fires both waits in order: A is written at 2000, then the
        // half-second sleep ends and B follows at 2500.
        rig.clock.advance(501);
        QCOMPARE(rig.timeline(), QStringLiteral("A@2000 B@2500"));
        QCOMPARE(rig.host.notes, QStringList({"0.0", "2.5"}));
        QCOMPARE(int(rig.outcome().kind), passed);
        // statusText is empty once the script has ended.
        QCOMPARE(rig.engine.statusText(), QString());
    }

    void stopDuringSleep()
    {
        Rig rig;
        QVERIFY(rig.run("send('A')\nsleep(10)\nsend('X')"));
        rig.clock.advance(5000);
        QVERIFY(rig.engine.running());
        rig.engine.stop();
        QVERIFY(!rig.engine.running());
        QCOMPARE(int(rig.outcome().kind), stopped);
        QCOMPARE(rig.outcome().message, QStringLiteral("The script t.lua was stopped."));
        QCOMPARE(rig.outcome().place.line, 2);
        // Moving past the sleep's end must not resume the stopped script: only "A" is written and
        // there is still one end.
        rig.clock.advance(20000);
        rig.settle();
        QCOMPARE(rig.port.written(), QByteArray("A"));
        QCOMPARE(rig.host.ends.size(), 1);
    }

    // A script that never waits gets a pause every few milliseconds, in
    // which the event loop runs and a stop ends it.
    void stopInATightLoop_data()
    {
        QTest::addColumn<QByteArray>("script");
        // The other rows check that a stop is not caught by pcall, ends a test block and still
        // works while the loop allocates.
        QTest::newRow("plain loop") << QByteArray("while true do end");
        QTest::newRow("loop in pcall") << QByteArray("while true do pcall(function() while true do end end) end");
        QTest::newRow("loop in a test block") << QByteArray("test('spin', function() while true do end end)");
        QTest::newRow("loop that allocates") << QByteArray("local t = {} while true do t = {t} end");
    }

    void stopInATightLoop()
    {
        QFETCH(QByteArray, script);
        Rig rig;
        QVERIFY(rig.run(script));
        QVERIFY(rig.engine.running());
        bool turn = false;
        // This fires only if the event loop gets control, which proves the looping script pauses.
        QTimer::singleShot(0, [&turn] { turn = true; });
        rig.settle();
        QVERIFY(turn);
        // The pauses do not end the script; only the stop below does.
        QVERIFY(rig.engine.running());
        rig.engine.stop();
        QVERIFY(!rig.engine.running());
        QCOMPARE(int(rig.outcome().kind), stopped);
        QCOMPARE(rig.outcome().place.line, 1);
        // Inside a test block, the test case itself is also recorded as stopped.
        if (script.startsWith("test"))
            QCOMPARE(int(rig.engine.testCases().value(0).kind), stopped);
    }

    // Where the script cannot give the event loop a turn, a long run ends
    // with a message instead of freezing the window for good.
    void aLongRunWhereNoPauseIsPossible()
    {
        Rig rig;
        // 200 ms, which the message below shows as "0.2 s".
        rig.engine.setBusyLimitMs(200);
        // The endless loop runs in a comparator that C code calls, so no pause is possible; run
        // returns only after the engine has stopped the script.
        QVERIFY(rig.run("table.sort({3, 2, 1}, function(a, b)\n  while true do end\nend)"));
        QVERIFY(!rig.engine.running());
        QCOMPARE(int(rig.outcome().kind), error);
        QCOMPARE(rig.outcome().message,
                 QStringLiteral("t.lua:2: The script computed for 0.2 s inside a function called from C code (such as "
                                "the comparison of table.sort), where it cannot give the window its turn, and was "
                                "stopped."));
    }

    // A command text keeps its pauses (the sender's waits); a stop in a
    // pause ends the script when the sender has written the command.
    void commandTextsKeepTheirPauses()
    {
        Rig rig;
        // From the timeline: $0D is written as one byte, ~5 waits 500 ms, and the second argument
        // makes # the hex marker, so #41 is written as the byte shown as "A".
        QVERIFY(rig.run("command('AB$0D~5C')\ncommand('X#41', '#')\nsend('E')"));
        // No advance is needed: by the time run returns, the whole script, pauses included, has
        // finished.
        QCOMPARE(rig.timeline(), QStringLiteral("AB<0D>@0 C@500 XA@500 E@500"));
        // The renderer gets each written piece, with $0D shown as a carriage return.
        QCOMPARE(rig.renderer.shown, QList<QByteArray>({"AB\r", "C", "XA", "E"}));
        QCOMPARE(int(rig.outcome().kind), passed);
    }

    void stopDuringACommandPause()
    {
        Rig rig;
        // Fires 200 ms in, during the 500 ms pause; the engine is still running right after stop
        // because the sender has not finished the command.
        rig.clock.at(rig.start + 200, [&rig] {
            rig.engine.stop();
            QVERIFY(rig.engine.running());
        });
        QVERIFY(rig.run("command('A~5B')\nsend('C')"));
        QVERIFY(!rig.engine.running());
        // B is still written at 500 ms since the command completes first, and C is never sent.
        QCOMPARE(rig.timeline(), QStringLiteral("A@0 B@500"));
        QCOMPARE(int(rig.outcome().kind), stopped);
        QCOMPARE(rig.outcome().place.line, 1);
        QCOMPARE(rig.host.ends.size(), 1);
    }

    void pressAndReleaseSendASlot()
    {
        Rig rig;
        CommandSlot &slot = rig.table.working(3);
        // ~ marks a pause in the press text, so "~2" waits 200 ms; # marks hex in the release
        // text, so #33 is written as "3".
        slot.pressText = "P3~2Q";
        slot.pressDelayId = "~";
        slot.releaseText = "R#33";
        slot.releaseHexId = "#";
        // release(4) uses a slot left empty, and as the timeline shows, it writes nothing.
        QVERIFY(rig.run("press(3)\nrelease(3)\nrelease(4)"));
        QCOMPARE(rig.timeline(), QStringLiteral("P3@0 Q@200 R3@200"));
        QCOMPARE(rig.table.pressIndex(), 1);
        QCOMPARE(int(rig.outcome().kind), passed);
    }

    void sendingWithThePortClosed_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("bytes") << QByteArray("send('x')") << "t.lua:1: Data cannot be written: the port is not open.";
        // Bytes and commands go by different paths, which is why the messages differ; the slot row
        // shares the command message.
        QTest::newRow("command text") << QByteArray("command('x')") << "t.lua:1: The port is not open.";
        QTest::newRow("slot") << QByteArray("press(1)") << "t.lua:1: The port is not open.";
    }

    void sendingWithThePortClosed()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        Rig rig;
        (void)rig.port.setPortOpen(false);
        QVERIFY(rig.run(script));
        QCOMPARE(int(rig.outcome().kind), error);
        QCOMPARE(rig.outcome().message, message);
        // The port was closed, not lost, so portLost stays false.
        QVERIFY(!rig.outcome().portLost);
    }

    void memoryCap_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("a table that grows") << QByteArray("local t = {}\nwhile true do t[#t + 1] = string.rep('x', 1000) .. #t end");
        QTest::newRow("one huge string") << QByteArray("local s = string.rep('x', 100 * 1024 * 1024)");
        QTest::newRow("caught by pcall")
            << QByteArray("while true do\n  pcall(function() local t = {} while true do t[#t + 1] = {} end end)\nend");
        QTest::newRow("in a test block") << QByteArray("test('hog', function() local t = {} while true do t = {t, {}} end end)");
    }

    void memoryCap()
    {
        QFETCH(QByteArray, script);
        Rig rig;
        // 8 << 20 is 8,388,608 bytes, the "8 MB" in the message.
        rig.engine.setMemoryCap(8 << 20);
        QVERIFY(rig.run(script));
        // Up to 200 rounds of settling, ending early once the script has stopped, since the
        // allocating loops pause to the event loop.
        for (int i = 0; i < 200 && rig.engine.running(); ++i)
            rig.settle();
        QVERIFY(!rig.engine.running());
        QCOMPARE(rig.host.ends.size(), 1);
        QCOMPARE(int(rig.outcome().kind), error);
        const QString message = rig.outcome().message;
        // The line depends on where the allocation failed, so only the start and the end of the
        // message are checked.
        QVERIFY2(message.startsWith(QStringLiteral("t.lua:")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(": The script used more than 8 MB of memory and was stopped.")),
                 qPrintable(message));
        QVERIFY(rig.outcome().place.line > 0);
        // The next script starts afresh.
        QVERIFY(rig.run("pass('again')"));
        QCOMPARE(int(rig.outcome().kind), passed);
    }

    void testBlocks()
    {
        Rig rig;
        // In 'caught', pcall does not stop pass from ending the block as passed with "fine", so
        // the send after it never writes; 'waits' keeps the script running until the clock moves.
        QVERIFY(rig.run("test('boots', function() end)\n"
                        "test('answers', function() fail('no answer') end)\n"
                        "test('caught', function() pcall(pass, 'fine') send('not sent') end)\n"
                        "test('waits', function() sleep(1) end)\n"));
        QVERIFY(rig.engine.running());
        rig.clock.advance(1000);
        QVERIFY(!rig.engine.running());
        const QList<ScriptTestCase> &tests = rig.engine.testCases();
        QCOMPARE(tests.size(), 4);
        const QStringList names{tests[0].name, tests[1].name, tests[2].name, tests[3].name};
        QCOMPARE(names, QStringList({"boots", "answers", "caught", "waits"}));
        const QList<int> kinds{int(tests[0].kind), int(tests[1].kind), int(tests[2].kind), int(tests[3].kind)};
        // 'answers' failed, yet the blocks after it still ran.
        QCOMPARE(kinds, QList<int>({passed, failed, passed, passed}));
        QCOMPARE(tests[1].message, QStringLiteral("no answer"));
        QCOMPARE(tests[1].place.line, 2);
        QCOMPARE(tests[2].message, QStringLiteral("fine"));
        // Times are in nanoseconds: 1000 ms times 1,000,000 is 10^9 ns for sleep(1).
        QCOMPARE(tests[3].endNs - tests[3].startNs, qint64(1000) * 1000000);
        QVERIFY(rig.port.writes.isEmpty());
        // The script fails because one test failed, with that test's name in the message.
        QCOMPARE(int(rig.outcome().kind), failed);
        QCOMPARE(rig.outcome().message, QStringLiteral("Test \"answers\" failed: no answer"));
    }

    void anErrorInATestEndsTheScript()
    {
        Rig rig;
        QVERIFY(rig.run("test('a', function()\n  error('bad')\nend)\nsend('x')"));
        QCOMPARE(int(rig.outcome().kind), error);
        QCOMPARE(rig.outcome().message, QStringLiteral("t.lua:2: bad"));
        QCOMPARE(rig.engine.testCases().size(), 1);
        // The test case records the same error and message as the script.
        QCOMPARE(int(rig.engine.testCases()[0].kind), error);
        QCOMPARE(rig.engine.testCases()[0].message, QStringLiteral("t.lua:2: bad"));
        QVERIFY(rig.port.writes.isEmpty());
    }

    void lineEventsWakeWaitEvent()
    {
        Rig rig;
        // wait_event takes a list of names, one name or nil for any event, plus a timeout in
        // seconds, and returns the name of the event or nil.
        QVERIFY(rig.run("note(port.wait_event({'cts', 'dsr'}, 5))\n"
                        "note(port.wait_event('ring', 1))\n"
                        "sleep(1)\n"
                        "note(port.wait_event('cd', 0), port.wait_event(nil, 0))"));
        // Neither event is awaited by the first wait, so the script keeps waiting.
        rig.engine.lineEvent(SerialPort::EvRing);
        rig.engine.lineEvent(SerialPort::EvReceive);
        rig.settle();
        QVERIFY(rig.host.notes.isEmpty());
        rig.engine.lineEvent(SerialPort::EvDSR);
        rig.settle();
        // DSR wakes the first wait, which returns "dsr".
        QCOMPARE(rig.host.notes, QStringList({"dsr"}));
        rig.clock.advance(1000);
        // The second wait times out: the ring that came before it does not count.
        QCOMPARE(rig.host.notes, QStringList({"dsr", "nil"}));
        // This CD arrives during sleep(1).
        rig.engine.lineEvent(SerialPort::EvCD);
        rig.clock.advance(1000);
        // The zero-timeout wait reports the CD from the sleep; the wait for any event that follows
        // gets nil.
        QCOMPARE(rig.host.notes, QStringList({"dsr", "nil", "cd nil"}));
    }

    void portControls()
    {
        Rig rig;
        // The fake reports CTS and RI, but no DSR value is set, so port.dsr() gives nil and a
        // message.
        rig.port.cts = true;
        rig.port.ri = false;
        // dtr and rts return the values they set; the last line uses parity 'q', which must fail.
        QVERIFY(rig.run("note(port.dtr(true), port.rts(false))\n"
                        "note(port.cts(), port.ri(), port.dsr())\n"
                        "note(port.settings('19200,e,7,1'))\n"
                        "port.brk(100)\n"
                        "note(port.is_open())\n"
                        "port.close()\n"
                        "note(port.is_open(), port.cts())\n"
                        "port.open()\n"
                        "port.settings('9600,q,8,1')"));
        // brk(100) holds the break for 100 ms of fake clock: on right after run, off after the
        // advance.
        QVERIFY(rig.port.breakState());
        QVERIFY(rig.port.dtrEnable());
        QVERIFY(!rig.port.rtsEnable());
        rig.clock.advance(100);
        QVERIFY(!rig.port.breakState());
        // After close, is_open is false and cts gives nil plus a reason.
        QCOMPARE(rig.host.notes, QStringList({"true false", "true false nil The device cannot report this line",
                                              "19200,e,7,1", "true", "false nil The port is not open."}));
        // One change for the close and one for the open, in that order.
        QCOMPARE(rig.host.portChanges, QList<bool>({false, true}));
        QCOMPARE(int(rig.outcome().kind), error);
        QVERIFY2(rig.outcome().message.startsWith(QStringLiteral("t.lua:9: ")), qPrintable(rig.outcome().message));
        // The failed settings call leaves the earlier settings in place.
        QCOMPARE(rig.port.settings(), QStringLiteral("19200,e,7,1"));
    }

    // A break under way when the script stops is lifted.
    void aStoppedBreakIsLifted()
    {
        Rig rig;
        QVERIFY(rig.run("port.brk(1000)"));
        QVERIFY(rig.port.breakState());
        rig.engine.stop();
        // The break is lifted by stop itself, without the clock moving.
        QVERIFY(!rig.port.breakState());
    }

    // A port lost under a script ends it with one outcome that says so, and
    // no message of its own.
    void aLostPortEndsTheScriptOnce()
    {
        Rig rig;
        QVERIFY(rig.run("expect('never', 60)"));
        // The fake reports the device as gone while expect waits with a 60 s timeout.
        rig.port.loseDevice(QStringLiteral("The device fake was unplugged."));
        rig.settle();
        QVERIFY(!rig.engine.running());
        QCOMPARE(rig.host.ends.size(), 1);
        QCOMPARE(int(rig.outcome().kind), error);
        QVERIFY(rig.outcome().portLost);
        QCOMPARE(rig.outcome().message, QStringLiteral("The device fake was unplugged."));
        // When the old timeout has passed, no second end is reported.
        rig.clock.advance(60000);
        rig.settle();
        QCOMPARE(rig.host.ends.size(), 1);
    }

    void printAndNote()
    {
        Rig rig;
        QVERIFY(rig.run("print('a', 1, nil)\n\nnote('b', 2.5)\nnote('caf\\xc3\\xa9', '\\xe9')"));
        QCOMPARE(rig.host.prints, QStringList({"a\t1\tnil"}));
        // The host gets the same character from the two-byte UTF-8 sequence and from the single
        // byte in the second argument.
        QCOMPARE(rig.host.notes, QStringList({"b 2.5", QStringLiteral("caf\u00e9 \u00e9")}));
        QCOMPARE(rig.host.noteLines, QList<int>({3, 4}));
        QCOMPARE(rig.host.noteFiles.value(0), scriptPath);
    }

    void scriptFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // %1 stands for the full path and is filled in by scriptFiles.
        QTest::newRow("missing") << "missing.lua" << QByteArray() << error << "The script %1 does not exist.";
        QTest::newRow("a folder") << "folder.lua" << QByteArray() << error << "%1 is a folder, not a script.";
        // The message names the line and the first byte that is not allowed there.
        QTest::newRow("not UTF-8") << "latin.lua" << QByteArray("ok = 1\nsend('caf\xe9')\n") << error
                                   << "The script %1 is not UTF-8 text: line 2 holds a byte (0xe9) that UTF-8 does "
                                      "not allow there. Save it as UTF-8.";
        QTest::newRow("overlong UTF-8") << "overlong.lua" << QByteArray("-- \xc0\xaf\n") << error
                                        << "The script %1 is not UTF-8 text: line 1 holds a byte (0xc0) that UTF-8 does "
                                           "not allow there. Save it as UTF-8.";
        // A byte-order mark is skipped and the script runs.
        QTest::newRow("byte-order mark") << "bom.lua" << QByteArray("\xef\xbb\xbfpass('bom')") << passed << "bom";
        QTest::newRow("first line for the shell") << "shebang.lua" << QByteArray("#!/usr/bin/env velmora\nfail('two')")
                                                  << failed << "two";
        QTest::newRow("UTF-8 text") << "utf8.lua" << QByteArray("-- caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\npass('ok')")
                                    << passed << "ok";
    }

    void scriptFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The folder row makes a directory of that name; the missing row writes no file, since its
        // content is empty.
        if (name == QLatin1String("folder.lua")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Rig rig;
        // start returns true even for a file it cannot use; the problem arrives as an end reported
        // before start returns.
        QVERIFY(rig.engine.start(path));
        QVERIFY(!rig.engine.running());
        QCOMPARE(rig.host.ends.size(), 1);
        QCOMPARE(int(rig.outcome().kind), kind);
        QCOMPARE(rig.outcome().message, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
        if (name == QLatin1String("shebang.lua"))
            QCOMPARE(rig.outcome().place.line, 2);
    }

    void oneScriptAtATime()
    {
        Rig rig;
        QVERIFY(rig.run("sleep(1)\nnote('first')"));
        // Refused while the first script sleeps, so 'second' is never noted.
        QVERIFY(!rig.run("note('second')"));
        rig.host.onEnd = [&rig](const ScriptOutcome &) {
            // It clears itself first, so the end of the next script does not start another; a
            // start from inside scriptEnded is accepted.
            rig.host.onEnd = nullptr;
            QVERIFY(rig.run("sleep(1)\nnote('next')"));
        };
        rig.clock.advance(1000);
        // The first script ended at 1000 ms and the next began from its end, so it is sleeping
        // now.
        QVERIFY(rig.engine.running());
        rig.clock.advance(1000);
        QCOMPARE(rig.host.notes, QStringList({"first", "next"}));
        QCOMPARE(rig.host.ends.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestScriptEngine)
#include "tst_scriptengine.moc"
