#include "app/ui/frmterminal.h"
#include "app/ui/qtprompts.h"
#include "app/systemclock.h"
#include "app/terminationsignals.h"
#include "app/ui/terminalapp.h"
#include "serial/portfactory.h"
#include "serial/serialport.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora II"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
    // The program ends through its shutdown, which may be called off.
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    QtPrompts prompts;
    std::unique_ptr<SerialPort> port = createSerialComm();

    TerminalApp terminal(*port, clock, prompts);
    prompts.setParentWindow(terminal.window());
    bool ended = false;
    QObject::connect(&terminal, &TerminalApp::ending, [&prompts, &ended] {
        prompts.setEnding();
        ended = true;
    });
    // Logout, Ctrl+C or a closed terminal end the program as Exit does,
    // without questions: the log written and closed, the port closed and
    // its lock file gone.
    TerminationSignals endSignals;
    QObject::connect(&endSignals, &TerminationSignals::received, &terminal, [&prompts, &terminal] {
        prompts.setEnding();
        terminal.endWithoutQuestions();
    });
    terminal.startUp();
    // A signal during the splash wait has ended the program already.
    if (ended)
        return 0;
    terminal.window()->show();
    return app.exec();
}
