#include "app/ui/frmterminal.h"
#include "app/ui/qtprompts.h"
#include "app/ui/qtwaitbox.h"
#include "app/systemclock.h"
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
    QtWaitBox waitBox;
    std::unique_ptr<SerialPort> port = createSerialComm(clock, waitBox);

    TerminalApp terminal(*port, clock, prompts);
    prompts.setParentWindow(terminal.window());
    waitBox.setParentWindow(terminal.window());
    QObject::connect(&terminal, &TerminalApp::ending, [&prompts] { prompts.setEnding(); });
    terminal.startUp();
    terminal.window()->show();
    return app.exec();
}
