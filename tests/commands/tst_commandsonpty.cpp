// Holding and letting go of Tx on the real window sends the selected PRESS
// and RELEASE commands, with their pauses, through the program's serial port
// to the far end of a pseudo-terminal.

#include "transfer/linetraffic.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmterminal.h"
#include "base/terminaloptions.h"
#include "app/systemclock.h"
#include "commandfiles.h"
#include "commands/ui/commandcontroller.h"
#include "display/paneinterfaces.h"
#include "farend.h"
#include "ptypair.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "settings/optionsstore.h"
#include "temporarystore.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

namespace {

// A command file with PRESS slot 2 "A~2B" and RELEASE slot 3 "R~1S"; every
// other field empty but the identifiers.
QByteArray commandFile()
{
    QByteArray out;
    for (int s = 1; s <= 10; ++s) {
        out += "$\r\n~\r\n$\r\n~\r\n";
        out += "press " + QByteArray::number(s) + "\r\n" + (s == 2 ? "A~2B" : "") + "\r\n";
        out += "release " + QByteArray::number(s) + "\r\n" + (s == 3 ? "R~1S" : "") + "\r\n";
    }
    return out;
}

} // namespace

class TestCommandsOnPty : public QObject
{
    Q_OBJECT
private slots:
    void holdAndLetGo_data()
    {
        QTest::addColumn<int>("releaseAfterMs");
        QTest::addColumn<bool>("duringPause");
        QTest::newRow("let go during the PRESS pause") << 60 << true;
        QTest::newRow("held past the PRESS pause") << 400 << false;
    }
    void holdAndLetGo()
    {
        QFETCH(int, releaseAfterMs);
        QFETCH(bool, duringPause);

        // The port map goes into a settings store of the test's own, never
        // the user's.
        TempWorkingFolder folder;
        QVERIFY(folder.isValid());
        QVERIFY(writeCommandFile(commandFile()));
        PtyPair pty;
        QVERIFY(pty.isValid());
        TemporaryStore settings;
        settings.store().setText(QStringLiteral("Ports/Com1"), pty.slavePath());
        QVERIFY(settings.store().write());
        OptionsStore optionsStore(settings);

        SystemClock clock;
        ScriptedPrompts prompts;
        ScriptedWaitBox waitBox;
        const auto port = createSerialComm(clock, waitBox, settings);
        TerminalOptions options;
        LineTraffic traffic(*port);
        frmTerminal window;
        auto *connection = new ConnectionController(window.connectionControls(), *port, clock, prompts, options,
                                                    optionsStore, &window);
        struct : SentRenderer {
            void renderSent(const QByteArray &) override {}
        } panes;
        auto *commands = new CommandController(window.commandControls(), traffic, clock, prompts, panes, *connection,
                                               SessionTapPoint::none(), folder.path(), &window);
        commands->startUp();
        QVERIFY(port->setCommPort(1).ok());
        const Result opened = port->setPortOpen(true);
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto arrow = [&](const char *selector) {
            QTest::mouseClick(window.findChild<QWidget *>(selector)->findChild<QToolButton *>("up"), Qt::LeftButton);
        };
        arrow("PRESSUPDN");
        arrow("RELEASEUPDN");
        arrow("RELEASEUPDN");
        QCOMPARE(window.findChild<QLineEdit *>("txtPressCmd")->text(), QStringLiteral("press 2"));
        QCOMPARE(window.findChild<QLineEdit *>("txtRELEASECMD")->text(), QStringLiteral("release 3"));

        FarEnd far(pty.masterFd());
        auto *tx = window.findChild<QPushButton *>("CommandTX");
        QElapsedTimer held;
        held.start();
        QTimer letGo;
        letGo.setSingleShot(true);
        letGo.setTimerType(Qt::PreciseTimer);
        QObject::connect(&letGo, &QTimer::timeout, [&] { QTest::mouseRelease(tx, Qt::LeftButton); });
        letGo.start(releaseAfterMs);
        QTest::mousePress(tx, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(far.bytes(), QByteArray("ABRS"), 5000);

        QCOMPARE(prompts.asked.size(), 0);
        const qint64 a = far.at('A'), b = far.at('B'), r = far.at('R'), s = far.at('S');
        const QString times = QStringLiteral("A %1, B %2, R %3, S %4 ms").arg(a).arg(b).arg(r).arg(s);
        qInfo().noquote() << "arrivals:" << times;
        // The pauses hold on the wire. The far end is stamped on this thread,
        // so on a loaded machine a byte may be stamped late and a gap look
        // shorter than it was: the bounds leave room for that, and still
        // catch a pause counted in the wrong unit.
        QVERIFY2(b - a >= 150 && b - a < 1000, qPrintable(times));
        QVERIFY2(s - r >= 75 && s - r < 1000, qPrintable(times));
        if (duringPause) {
            // The RELEASE command waited for the PRESS command's last byte.
            QVERIFY2(r >= b && r - b < 100, qPrintable(times));
        } else {
            QVERIFY2(r - a >= releaseAfterMs - 20, qPrintable(times));
        }
        QVERIFY(!tx->isDown());
        QVERIFY(port->setPortOpen(false));
    }
};

QTEST_MAIN(TestCommandsOnPty)
#include "tst_commandsonpty.moc"
