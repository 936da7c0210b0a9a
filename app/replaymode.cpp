/*
 * Runs the replay mode. It parses the same start options as the window, reads the record named by
 * --replay and serves it through a ReplayServer linked at --pty. Setup failures print to standard
 * error and return 2; the server's remarks are printed and flushed as they come, and a termination
 * signal quits the event loop, after which the server's destructor removes the link.
 */
#include "app/replaymode.h"

#include "app/replayserver.h"
#include "app/startoptions.h"
#include "app/systemclock.h"
#include "app/terminationsignals.h"
#include "transfer/replayrecord.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int runReplayMode(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    StartOptions::addTo(parser);
    parser.process(app);
    const StartOptions options = StartOptions::from(parser);
    QTextStream err(stderr);
    // The link path is checked first, so a missing --pty fails before the record file is opened.
    if (options.pty.isEmpty()) {
        err << "--replay needs --pty LINK: the path where the link to the device goes.\n";
        return 2;
    }
    QFile file(options.replay);
    if (!file.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("The record %1 cannot be read: %2.\n").arg(options.replay, file.errorString());
        return 2;
    }
    QList<ReplayExchange> exchanges;
    if (const Result r = readReplayRecord(file.readAll(), &exchanges); !r) {
        err << QStringLiteral("%1: %2\n").arg(options.replay, r.error());
        return 2;
    }

    SystemClock clock;
    ReplayServer server(exchanges, clock);
    QObject::connect(&server, &ReplayServer::remark, [&err](const QString &text) {
        err << text << '\n';
        err.flush();
    });
    if (const Result r = server.listen(options.pty); !r) {
        err << r.error() << '\n';
        return 2;
    }
    TerminationSignals endSignals;
    QObject::connect(&endSignals, &TerminationSignals::received, &app, &QCoreApplication::quit);
    // The link path is printed only after listen succeeded, so a caller reading this line can open
    // the device at once.
    QTextStream(stdout) << options.pty << Qt::endl;
    return app.exec();
}
