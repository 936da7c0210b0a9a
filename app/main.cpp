#include "app/replaymode.h"
#include "app/scriptmode.h"
#include "app/startoptions.h"
#include "app/systemclock.h"
#include "app/terminationsignals.h"
#include "app/ui/frmterminal.h"
#include "app/ui/qtprompts.h"
#include "app/ui/qtwaitbox.h"
#include "app/ui/terminalapp.h"
#include "base/settingsstore.h"
#include "serial/portfactory.h"
#include "serial/serialport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

namespace {

// Reads the arguments left after Qt has taken its own; an unknown option
// ends the program with a message and exit status 1, --help and --version
// with their text.
StartOptions readStartOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    StartOptions::addTo(parser);
    parser.process(app);
    return StartOptions::from(parser);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(applicationTitle());
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_TEXT));

    // --help and --version answer on the terminal, without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (StartOptions::asksForText(arguments)) {
        QCoreApplication textOnly(argc, argv);
        readStartOptions(textOnly);
        return 0;
    }
    // --replay serves a recorded device, without a display either.
    if (StartOptions::asksForReplay(arguments))
        return runReplayMode(argc, argv);
    // --script runs a script unattended, without a display.
    if (StartOptions::asksForScript(arguments))
        return runScriptMode(argc, argv);

    QApplication app(argc, argv);
    const StartOptions options = readStartOptions(app);
    QGuiApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
    // The program ends through its shutdown, which may be called off.
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompts prompts;
    if (options.dataFolder) {
        const QString folder = dataFolderPath(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
        if (Result r = enterFolder(folder); !r)
            prompts.message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
    }

    // The one settings store, and the folder the command file lives in:
    // the folder the program was started from, or its data folder.
    SettingsStore store(SettingsStore::userFilePath());
    const QString commandFolder = QDir::currentPath();

    SystemClock clock;
    QtWaitBox waitBox;
    std::unique_ptr<SerialPort> port = createSerialComm(clock, waitBox, store);

    TerminalApp terminal(*port, clock, prompts, store, commandFolder);
    prompts.setParentWindow(terminal.window());
    waitBox.setParentWindow(terminal.window());
    bool ended = false;
    QObject::connect(&terminal, &TerminalApp::ending, [&prompts, &waitBox, &ended] {
        prompts.setEnding();
        // An opening that waits for its server ends at once.
        waitBox.abandonWaits();
        ended = true;
    });
    // Logout, Ctrl+C or a closed terminal end the program as Exit does,
    // without questions: the log written and closed, the port closed and
    // its lock file gone.
    TerminationSignals endSignals;
    QObject::connect(&endSignals, &TerminationSignals::received, &terminal, [&prompts, &waitBox, &terminal] {
        prompts.setEnding();
        waitBox.abandonWaits();
        terminal.endWithoutQuestions();
    });
    terminal.startUp();
    // A signal during the splash wait has ended the program already.
    if (ended)
        return 0;
    if (!options.record.isEmpty())
        terminal.record(options.record);
    terminal.window()->show();
    return app.exec();
}
