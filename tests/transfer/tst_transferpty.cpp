// Send File, Dial and Hang Up on the program's real serial port, with a pty's
// far end playing the device.
#include "transfer/linetraffic.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmterminal.h"
#include "base/terminaloptions.h"
#include "app/systemclock.h"
#include "atresponder.h"
#include "ptypair.h"
#include "recordingportdisplay.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "settings/optionsstore.h"
#include "temporarystore.h"
#include "shownmessages.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"
#include "transfer/ui/frmcancelsend.h"
#include "transfer/modem.h"
#include "transfer/commlog.h"
#include "transfer/ui/transfercontroller.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program's port on Com3, mapped to the pty, with a modem on the far end.
struct PtyFixture
{
    // The master end of the pair plays the device; the program's port opens the slave path.
    PtyPair pty;
    // Reads the master end and answers AT commands. It records raw bytes in heard and parsed
    // commands in commands.
    AtResponder modemEnd{pty};
    // A real clock, so the tests wait for far-end bytes with QTRY and a 3000 ms timeout.
    SystemClock clock;
    ScriptedWaitBox waitBox;
    TemporaryStore settings;
    // Built during member initialisation, so settings, waitBox and clock have to be declared above
    // it.
    std::unique_ptr<SerialPort> port = mapCom3(pty.slavePath(), clock, waitBox, settings);
    ScriptedPrompts prompts;
    // Records, in order, the display calls that Modem makes through it.
    RecordingPortDisplay display{*port, prompts};
    LineTraffic traffic{*port};
    Modem modem{traffic, clock, prompts, display};

    // Writes the pty's slave path under Ports/Com3 and saves the store before creating the port,
    // so that selecting port 3 opens the pty.
    static std::unique_ptr<SerialPort> mapCom3(const QString &device, Clock &clock, WaitBox &waitBox,
                                               SettingsStore &store)
    {
        store.setText(QStringLiteral("Ports/Com3"), device);
        if (!store.write())
            return nullptr;
        auto port = createSerialComm(clock, waitBox, store);
        if (!port->setCommPort(3))
            return nullptr;
        return port;
    }

    // What the program has received so far.
    QByteArray received;
    // Appends what the port has buffered. The dial test calls it on each commNotification, so that
    // later arrivals accumulate.
    void takeReceived() { received += port->input(); }
};

} // namespace

class TestTransferPty : public QObject
{
    Q_OBJECT
private slots:
    void dial_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("openBefore");
        QTest::addColumn<QByteArray>("heard");
        QTest::newRow("default number, closed port opens first") << "#-###-###-####" << false << QByteArray("ATDT#-###-###-####\r\n");
        QTest::newRow("open port") << "5551234" << true << QByteArray("ATDT5551234\r\n");
        // An empty answer counts as a cancel: no open, no write.
        QTest::newRow("cancel sends nothing") << "" << true << QByteArray();
    }
    void dial()
    {
        QFETCH(QString, answer);
        QFETCH(bool, openBefore);
        QFETCH(QByteArray, heard);
        PtyFixture f;
        QVERIFY(f.pty.isValid());
        if (openBefore)
            QVERIFY(f.port->setPortOpen(true).ok());
        // Collects data as it arrives, because Dial returns before the modem's answer comes in.
        QObject::connect(f.port.get(), &SerialPort::commNotification, [&f] { f.takeReceived(); });
        f.prompts.inputs << answer;

        f.modem.dial();

        QVERIFY(f.prompts.messages().isEmpty());
        // The window's toggle is used only when the port was closed before Dial.
        QCOMPARE(f.display.calls.contains(QStringLiteral("toggle")), !openBefore);
        // For example, the first row starts closed with a number given, so the port ends up open;
        // the cancel row was already open and stays open.
        QCOMPARE(f.port->portOpen(), openBefore || !answer.isEmpty());
        if (heard.isEmpty()) {
            // Nothing queued and nothing arrived.
            QCOMPARE(f.port->outBufferCount(), std::optional<int>(0));
            f.modemEnd.readAvailable();
            QCOMPARE(f.modemEnd.heard, QByteArray());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.modemEnd.heard, heard, 3000);
        // Dial does not wait for the answer; it arrives as received data.
        QTRY_COMPARE_WITH_TIMEOUT(f.received, QByteArray("CONNECT\r\n"), 3000);
    }

    void hangUp_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("dtr");
        QTest::newRow("open, DTR raised") << true << true;
        QTest::newRow("open, DTR lowered") << true << false;
        QTest::newRow("closed") << false << true;
    }
    void hangUp()
    {
        QFETCH(bool, open);
        QFETCH(bool, dtr);
        PtyFixture f;
        QVERIFY(f.pty.isValid());
        // DTR is set before the open, so the check after Hang Up shows that the state is left as
        // it was set.
        QVERIFY(f.port->setDtrEnable(dtr));
        if (open)
            QVERIFY(f.port->setPortOpen(true).ok());
        // The Ok answer for the message reported when the port is closed.
        f.prompts.answers << Prompts::Answer::Ok;

        f.modem.hangUp();

        QCOMPARE(f.port->dtrEnable(), dtr);
        QVERIFY(!f.port->portOpen());
        QVERIFY(f.prompts.messages().size() <= 1);
        if (!open)
            QCOMPARE(f.prompts.messages().size(), 1);   // the refused write
        // The display gets exactly these two calls, in this order, whether or not the port was
        // open.
        QCOMPARE(f.display.calls, (QStringList{"closed display", "Status=Status: "}));
        if (open) {
            QTRY_COMPARE_WITH_TIMEOUT(f.modemEnd.heard, QByteArray("ATH"), 3000);
            // The far end parses a single ATH command, with no line ending after it.
            QCOMPARE(f.modemEnd.commands, QList<QByteArray>{"ATH"});
        } else {
            f.modemEnd.readAvailable();
            QCOMPARE(f.modemEnd.heard, QByteArray());
        }
    }

    // Through the window: the file arrives byte for byte while the progress
    // window shows.
    void fileArrivesWhole()
    {
        PtyFixture f;
        QVERIFY(f.pty.isValid());
        // This fixture is built inline here rather than in PtyFixture, so that the real port sits
        // under the window's controllers.
        CommLog log(f.prompts);   // outlives the window's parts
        TerminalOptions options;
        OptionsStore optionsStore(f.settings);
        LineTraffic traffic(*f.port);
        frmTerminal window;
        auto *connection = new ConnectionController(window.connectionControls(), *f.port, f.clock, f.prompts, options,
                                                    optionsStore, &window);
        auto *controller = new TransferController(window.transferControls(), traffic, f.clock, f.prompts, *connection,
                                                  log, &window);
        QTemporaryDir dir;
        QByteArray content;
        // Mixes index and block so the bytes cover the full range 0..255; for example, byte 1 is
        // 31 and byte 251 is 102.
        for (int i = 0; i < 20000; ++i)
            content.append(char((i * 31 + i / 251) & 0xFF));
        const QString path = dir.filePath(QStringLiteral("file.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        f.prompts.files << path;
        // Opens the port through the window, as a user would before sending.
        window.menuItem(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(f.port->portOpen());
        window.show();
        bool shownWhileSending = false;
        // Notes whether the dialog was visible at any progress signal; after the send it is
        // checked hidden.
        QObject::connect(controller->fileSender(), &FileSender::progress, [&] {
            shownWhileSending = shownWhileSending || controller->progressWindow()->isVisible();
        });

        // The click returns only when the send has ended, which is why the checks below see the
        // finished state.
        window.toolbarClick(QStringLiteral("TransmitTextFile"));

        QVERIFY(shownWhileSending);
        QVERIFY(!controller->progressWindow()->isVisible());
        QVERIFY(f.prompts.messages().isEmpty());
        // Everything has left the port's queue: the far end holds it all.
        f.modemEnd.readAvailable();
        QCOMPARE(f.modemEnd.heard.size(), content.size());
        QCOMPARE(f.modemEnd.heard, content);
    }
};

// A full QApplication is needed, because the window and the progress dialog are widgets.
QTEST_MAIN(TestTransferPty)
#include "tst_transferpty.moc"
