/*
 * Runs one script without a display and turns its end into an exit status and, when asked, a JUnit
 * report. runScriptMode checks the options, maps and opens the port and starts the session record.
 * It then routes the port's notifications: received blocks go through a Receiver, which hands each
 * to the engine by EngineTap and prints it through Terminal, and line events go to the record and
 * the engine. The engine reports its end through Terminal::scriptEnded, which queues the quit of
 * the event loop; a time limit or a termination signal stops the engine instead. After the loop
 * the port is closed, the record stopped, the outcome printed and the status returned.
 */
#include "app/scriptmode.h"

#include "app/commevents.h"
#include "app/junitreport.h"
#include "app/startoptions.h"
#include "app/systemclock.h"
#include "app/terminalprompts.h"
#include "app/terminalwaitbox.h"
#include "app/terminationsignals.h"
#include "base/clock.h"
#include "base/settingsstore.h"
#include "commands/clocktimer.h"
#include "commands/commandtable.h"
#include "commands/portscriptline.h"
#include "commands/scriptengine.h"
#include "commands/senderscriptcommands.h"
#include "display/paneinterfaces.h"
#include "display/receivetap.h"
#include "display/receiver.h"
#include "serial/portfactory.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"
#include "transfer/sessionrecorder.h"
#include "transfer/sessiontap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

// Exit statuses: 0 passed; 1 failed, stopped or timed out; 2 a setup error, a script error or an
// unwritable report.
constexpr int exitPassed = 0;
constexpr int exitFailed = 1;
constexpr int exitError = 2;

// The received stream on standard output, unchanged; a script's notes and
// print() on standard error.
class Terminal : public ReceiveSink, public SentRenderer, public ScriptHost
{
public:
    Terminal(QTextStream &err, const SessionTapPoint &tap) : m_err(err), m_tap(tap) {}

    void showReceived(const QByteArray &block) override
    {
        // Raw bytes, flushed block by block, so a reader of standard output sees the device's
        // output as it arrives.
        std::fwrite(block.constData(), 1, size_t(block.size()), stdout);
        std::fflush(stdout);
    }
    // What a script sends is in the record; the terminal shows the device.
    void renderSent(const QByteArray &) override {}

    void scriptNote(const QString &text, const ScriptPlace &from) override
    {
        // A note goes into the record as a line event with scriptNoteCode, not as an error, then
        // to standard error with a file:line prefix when it has a line.
        m_tap->lineEvent(scriptNoteCode, scriptNoteText(text, from), false);
        if (from.line > 0)
            m_err << QFileInfo(from.file).fileName() << ':' << from.line << ": ";
        m_err << text << '\n';
        m_err.flush();
    }
    void scriptPrint(const QString &text) override
    {
        m_err << text << '\n';
        m_err.flush();
    }
    void scriptChangedPort(bool) override {}
    void scriptEnded(const ScriptOutcome &outcome) override
    {
        ended = true;
        this->outcome = outcome;
        // Queued, so the quit takes effect from the event loop rather than inside the engine's own
        // call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }

    bool ended = false;
    ScriptOutcome outcome;

private:
    QTextStream &m_err;
    const SessionTapPoint &m_tap;
};

// Hands each received block to the script, which only watches.
class EngineTap : public ReceiveTap
{
public:
    explicit EngineTap(ScriptEngine &engine) : m_engine(engine) {}
    QByteArray take(const QByteArray &block) override
    {
        m_engine.received(block);
        // The block passes on unchanged; the engine only watches it.
        return block;
    }

private:
    ScriptEngine &m_engine;
};

int fail(QTextStream &err, const QString &text)
{
    // Every setup failure ends here: message to standard error, exit status 2.
    err << text << '\n';
    err.flush();
    return exitError;
}

} // namespace

int runScriptMode(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    StartOptions::addTo(parser);
    parser.process(app);
    const StartOptions options = StartOptions::from(parser);
    QTextStream err(stderr);

    // Both options choose the port, so only one may be given.
    if (!options.port.isEmpty() && !options.device.isEmpty())
        return fail(err, QStringLiteral("--port and --device cannot be given together."));
    int portNumber = 0;
    if (!options.port.isEmpty()) {
        bool ok = false;
        portNumber = options.port.toInt(&ok);
        // toInt refuses "COM1" or "1.5", and 0 or negatives are refused as well.
        if (!ok || portNumber < 1)
            return fail(err, QStringLiteral("--port needs a port number (1, 2, ...), not \"%1\".").arg(options.port));
    }
    double timeoutS = 0;
    if (!options.timeout.isEmpty()) {
        bool ok = false;
        timeoutS = options.timeout.toDouble(&ok);
        // !(timeoutS > 0) also refuses NaN, and isfinite refuses "inf".
        if (!ok || !(timeoutS > 0) || !std::isfinite(timeoutS))
            return fail(err, QStringLiteral("--timeout needs a number of seconds above 0, not \"%1\".")
                                 .arg(options.timeout));
    }

    SystemClock clock;
    TerminalWaitBox waitBox;
    TerminalPrompts prompts;

    // --device maps port 1 to the device in a settings store of its own, so
    // that the user's port map is left as it is.
    QTemporaryDir ownSettings;
    // The temporary folder lives until runScriptMode returns, so the store file stays in place
    // while the port uses it.
    const QString storePath = options.device.isEmpty()
                                  ? SettingsStore::userFilePath()
                                  : ownSettings.filePath(QStringLiteral("Velmora II.ini"));
    SettingsStore store(storePath);
    if (!options.device.isEmpty()) {
        // With --device, for example /dev/ttyUSB0, the port number becomes 1 and port 1 leads to
        // that device in the run's own store.
        portNumber = 1;
        store.setText(QStringLiteral("Ports/Com1"), options.device);
        if (!ownSettings.isValid() || !store.write())
            return fail(err, QStringLiteral("The device %1 cannot be mapped to a port.").arg(options.device));
    }
    std::unique_ptr<SerialPort> port = createSerialComm(clock, waitBox, store);
    // Without --port or --device the port keeps the number from the settings and is not opened
    // here.
    if (portNumber > 0) {
        if (const Result r = port->setCommPort(portNumber); !r)
            return fail(err, r.error());
    }
    if (!options.settings.isEmpty()) {
        if (const Result r = port->setSettings(options.settings); !r)
            return fail(err, r.error());
    }

    SessionTapPoint tap;
    SessionRecorder recorder(*port, clock, tap);
    // Recording starts before the port opens; a failed opening stops it again before returning.
    if (!options.record.isEmpty()) {
        if (const Result r = recorder.start(options.record); !r)
            return fail(err, r.error());
    }
    if (portNumber > 0) {
        if (const Result r = port->setPortOpen(true); !r) {
            recorder.stop();
            return fail(err, r.error());
        }
    }

    Terminal terminal(err, tap);
    LineTraffic traffic(*port, tap);
    Receiver receiver(tap, terminal);
    // The command file is looked for in the current folder, and a failed load is ignored.
    CommandTable table(QDir::currentPath());
    // Slots come from the command file where there is one.
    (void)table.loadCommandFile();
    ClockTimer timer(clock);
    PortScriptLine line(traffic, clock, terminal);
    SenderScriptCommands commands(table, traffic, clock, terminal, tap);
    ScriptEngine engine(*port, clock, timer, line, commands, terminal);
    EngineTap engineTap(engine);
    // The engine sees each received block at scriptOrder among the receiver's taps.
    receiver.addTap(engineTap, Receiver::scriptOrder);

    // With the engine as context, the connection ends when the engine is destroyed, before the
    // receiver and tap it refers to.
    QObject::connect(port.get(), &SerialPort::commNotification, &engine, [&](int code) {
        if (code == SerialPort::EvReceive) {
            receiver.receive(port->input());
            return;
        }
        if (code == SerialPort::EvSend)
            return;
        // Line events are recorded with the unfiltered text, as in the window, and passed to the
        // engine by code; send notifications are dropped before this.
        const CommEventMessages all = commEventMessages(code, false);
        tap->lineEvent(code, all.error.isEmpty() ? all.event : all.error, !all.error.isEmpty());
        engine.lineEvent(code);
    });
    // The port's own message is the one about its loss.
    QObject::connect(port.get(), &SerialPort::deviceLost, &engine, [&err](const QString &message) {
        err << message << '\n';
        err.flush();
    });

    bool timedOut = false;
    ClockTimer limit(clock);
    if (timeoutS > 0) {
        // The limit is an absolute clock time: --timeout 2.5 started at t ns fires at t +
        // 2500000000, marks the run as timed out and stops the engine.
        limit.start(clock.nowNs() + qint64(timeoutS * 1e9), [&] {
            timedOut = true;
            engine.stop();
        });
    }
    TerminationSignals endSignals;
    QObject::connect(&endSignals, &TerminationSignals::received, &engine, [&engine] { engine.stop(); });

    const qint64 startNs = clock.nowNs();
    (void)engine.start(options.script);
    // When start() ended the script at once, no loop is run; processEvents delivers what is
    // pending, the queued quit included.
    if (engine.running() || !terminal.ended)
        app.exec();
    else
        QCoreApplication::processEvents();
    // Measured from just before start to the loop's end; this is the report's total time.
    const qint64 durationNs = clock.nowNs() - startNs;
    limit.cancel();

    // The port is closed and the record stopped before the outcome is printed, whatever the
    // outcome.
    if (port->portOpen())
        (void)port->setPortOpen(false);
    recorder.stop();

    const QString name = QFileInfo(options.script).fileName();
    const ScriptOutcome &o = terminal.outcome;
    int status = exitPassed;
    // The time limit wins over the outcome the stopped engine reported.
    if (timedOut) {
        err << QStringLiteral("The script %1 did not end within %2 s and was stopped.\n").arg(name).arg(timeoutS);
        status = exitFailed;
    } else {
        switch (o.kind) {
        case ScriptOutcome::Kind::Passed:
            err << (o.message.isEmpty() ? QStringLiteral("%1 passed\n").arg(name)
                                        : QStringLiteral("%1 passed: %2\n").arg(name, o.message));
            break;
        case ScriptOutcome::Kind::Failed:
            err << (o.message.isEmpty() ? QStringLiteral("%1 failed\n").arg(name)
                                        : QStringLiteral("%1 failed: %2\n").arg(name, o.message));
            status = exitFailed;
            break;
        case ScriptOutcome::Kind::Stopped:
            err << o.message << '\n';
            status = exitFailed;
            break;
        case ScriptOutcome::Kind::Error:
            // A lost port's message was printed already by the deviceLost handler, so it is not
            // printed twice.
            if (!o.portLost)
                err << o.message << '\n';
            status = exitError;
            break;
        }
    }
    err.flush();

    if (!options.junit.isEmpty()) {
        ScriptRun run;
        run.name = name;
        run.outcome = o;
        run.timedOut = timedOut;
        // Always filled in; junitReport uses it only when timedOut is set.
        run.timeoutMessage = QStringLiteral("The script did not end within %1 s.").arg(timeoutS);
        run.tests = engine.testCases();
        run.durationNs = durationNs;
        // QSaveFile replaces the report only on commit; a report that cannot be written turns the
        // status into 2, whatever the script's outcome.
        QSaveFile file(options.junit);
        if (!file.open(QIODevice::WriteOnly) || file.write(junitReport(run)) < 0 || !file.commit())
            return fail(err, QStringLiteral("The report %1 cannot be written: %2.").arg(options.junit, file.errorString()));
    }
    return status;
}
