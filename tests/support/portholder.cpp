// A second program that opens a device as the terminal does, for the tests
// of device locks and of ending on a signal:
//
//   portholder DEVICE [--stuck]
//
// Its first line says "open LOCKFILE" (the lock file it holds, as noted for
// a signal handler) or "failed MESSAGE". It then serves its event loop, and a
// termination signal closes the port and ends it, as the terminal does. With
// --stuck its event loop blocks for good once it has started, as a window
// whose handler never returns.

#include "app/terminationsignals.h"
#include "serial/deviceport.h"
#include "serial/heldlocks.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    DevicePort port(args.at(1));
    TerminationSignals endSignals;
    QObject::connect(&endSignals, &TerminationSignals::received, &app, [&] {
        (void)port.setPortOpen(false);
        app.quit();
    });
    QTextStream out(stdout);
    if (const Result r = port.setPortOpen(true); !r) {
        out << "failed " << r.error() << Qt::endl;
        return 1;
    }
    out << "open " << HeldLocks::paths().value(0) << Qt::endl;
    if (args.contains(QStringLiteral("--stuck"))) {
        QTimer::singleShot(0, [] {
            for (;;)
                ::pause();
        });
    }
    return app.exec();
}
