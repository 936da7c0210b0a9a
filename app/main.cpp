#include "app/ui/frmterminal.h"
#include "app/ui/qtprompts.h"
#include "app/systemclock.h"
#include "app/ui/terminalapp.h"
#include "serial/portfactory.h"
#include "serial/serialport.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora II"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
    // The program ends through its shutdown, which may be called off.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Record the session to <file> (JSON Lines) from the start."),
                                    QStringLiteral("file"));
    parser.addOption(record);
    parser.process(app);

    SystemClock clock;
    QtPrompts prompts;
    std::unique_ptr<SerialPort> port = createSerialComm();

    TerminalApp terminal(*port, clock, prompts);
    prompts.setParentWindow(terminal.window());
    QObject::connect(&terminal, &TerminalApp::ending, [&prompts] { prompts.setEnding(); });
    terminal.startUp();
    if (parser.isSet(record))
        terminal.record(parser.value(record));
    terminal.window()->show();
    return app.exec();
}
