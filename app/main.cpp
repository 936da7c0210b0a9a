#include "app/frmterminal.h"
#include "app/qtprompts.h"
#include "app/systemclock.h"
#include "app/terminalapp.h"
#include "serial/serialport.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora II"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora II"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));

    SystemClock clock;
    QtPrompts prompts;
    std::unique_ptr<SerialPort> port; // set below
    return 0;
}
