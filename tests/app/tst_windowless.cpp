// The program's line parts put together without any window and without a
// QApplication, as a run without a window puts them together: the mapped
// port on its settings store, the clock, prompts, the road out, the road in
// with a tap, the panes as plain text, the log, the session record and the
// line events. A script's line goes out on loop:// and comes back.
#include "app/lineevents.h"
#include "app/systemclock.h"
#include "base/portdisplay.h"
#include "base/terminaloptions.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "display/receiver.h"
#include "display/receivetap.h"
#include "scriptedprompts.h"
#include "scriptedwaitbox.h"
#include "serial/portfactory.h"
#include "sessionrecordfile.h"
#include "temporarystore.h"
#include "transfer/commlog.h"
#include "transfer/linetraffic.h"
#include "transfer/sessionrecorder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Where a run without a window shows its status: nowhere but a list.
class StatusLines : public PortDisplay
{
public:
    void togglePort() override {}
    void showPortOpenDisplay() override {}
    void showPortClosedDisplay() override { lines << QStringLiteral("closed"); }
    void startConnectTimer() override {}
    void stopConnectTimer() override {}
    void setStatusPanel(const QString &text) override { lines << text; }
    void setSettingsPanel(const QString &) override {}
    void reportStatus(const QString &message) override { lines << message; }
    void startStatusReset() override {}
    QStringList lines;
};

// A script waiting for "OK": it only watches.
class Expect : public ReceiveTap
{
public:
    QByteArray take(const QByteArray &block) override
    {
        seen += block;
        return block;
    }
    QByteArray seen;
};

} // namespace

class TestWindowless : public QObject
{
    Q_OBJECT
private slots:
    void scriptLineGoesOutAndComesBack()
    {
        // No GUI application object exists in this run.
        QVERIFY(QCoreApplication::instance());
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));

        TemporaryStore settings;   // Com16 is loop:// while nothing maps it
        SystemClock clock;
        ScriptedPrompts prompts;
        ScriptedWaitBox waitBox;
        const std::unique_ptr<SerialPort> port = createSerialComm(clock, waitBox, settings);
        TerminalOptions options;
        SessionTapPoint tap;
        LineTraffic traffic(*port, tap);
        PaneText left, right;
        PaneRenderer panes(left, right, options);
        CommLog log(prompts);
        ReceivePipeline pipeline(panes, log, prompts, options);
        Receiver receiver(tap, pipeline);
        StatusLines status;
        LineEvents events(*port, prompts, status, receiver, options, tap);
        Expect expect;
        receiver.addTap(expect, Receiver::scriptOrder);

        QVERIFY(port->setCommPort(16).ok());
        QVERIFY(port->setPortOpen(true).ok());
        QTemporaryDir dir;
        SessionRecorder recorder(*port, clock, tap);
        QVERIFY(recorder.start(dir.filePath(QStringLiteral("run.jsonl"))));
        QVERIFY(traffic.send("OK\r", SendCause::script(QStringLiteral("/scripts/boot.lua"), 3)));
        QTRY_COMPARE_WITH_TIMEOUT(right.text(), QByteArray("OK\r"), 3000);
        QCOMPARE(expect.seen, QByteArray("OK\r"));
        QVERIFY(status.lines.isEmpty());
        QVERIFY(prompts.asked.isEmpty());

        recorder.stop();
        QStringList problems, words;
        for (const SessionEntry &e : readSessionRecord(dir.filePath(QStringLiteral("run.jsonl")), &problems))
            words << entryWords(e);
        QCOMPARE(problems, QStringList());
        QCOMPARE(words, (QStringList{"port recording", "tx script /scripts/boot.lua 3 4f4b0d", "rx 4f4b0d"}));
    }
};

QTEST_GUILESS_MAIN(TestWindowless)
#include "tst_windowless.moc"
