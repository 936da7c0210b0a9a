// Line events handled without a window: what each notification shows, asks
// and records, with "Turn Off Break/Frame Msg" read from the options.
#include "app/commevents.h"
#include "app/lineevents.h"
#include "base/portdisplay.h"
#include "base/terminaloptions.h"
#include "display/paneinterfaces.h"
#include "display/receiver.h"
#include "display/receivetap.h"
#include "fakeport.h"
#include "recordingtap.h"
#include "scriptedprompts.h"

#include <QtTest>

namespace {

// The port display, as words: "report Change in CTS Detected",
// "status Status: Parity Error", "closed display", "status reset".
class StatusWords : public PortDisplay
{
public:
    // Each call is recorded as words, so a test can compare the whole sequence at once.
    void togglePort() override { calls << QStringLiteral("toggle"); }
    void showPortOpenDisplay() override { calls << QStringLiteral("open display"); }
    void showPortClosedDisplay() override { calls << QStringLiteral("closed display"); }
    void startConnectTimer() override { calls << QStringLiteral("start timer"); }
    void stopConnectTimer() override { calls << QStringLiteral("stop timer"); }
    void setStatusPanel(const QString &text) override { calls << QStringLiteral("status ") + text; }
    void setSettingsPanel(const QString &text) override { calls << QStringLiteral("settings ") + text; }
    void reportStatus(const QString &message) override { calls << QStringLiteral("report ") + message; }
    void startStatusReset() override { calls << QStringLiteral("status reset"); }
    QStringList calls;
};

class Panes : public ReceiveSink
{
public:
    // Keeps each block the panes were asked to show.
    void showReceived(const QByteArray &block) override { shown << block; }
    QList<QByteArray> shown;
};

struct Handler
{
    FakePort port;
    ScriptedPrompts prompts;
    StatusWords display;
    SessionTapPoint point;
    RecordingTap record;
    Panes panes;
    TerminalOptions options;
    // Built from point and panes, which are declared above it; members are built in declaration
    // order, so this order has to stay.
    Receiver receiver{point, panes};
    LineEvents events{port, prompts, display, receiver, options, point};

    Handler()
    {
        // The recording tap catches the reports. The port starts open so that a Cancel can be seen
        // to close it.
        point.attach(record);
        (void)port.setPortOpen(true);
    }
    // Runs pending events, so that what the fake port raised is handled before the checks.
    void deliver() { QCoreApplication::processEvents(); }
};

} // namespace

class TestLineEvents : public QObject
{
    Q_OBJECT
private slots:
    void notifications_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("breakFrameOff");
        QTest::addColumn<QString>("message");   // empty: nothing shown
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("recorded");  // empty: nothing recorded
        // Each row gives the code, the messages-off flag, the text expected on screen, whether it
        // comes as an error box, and the report expected in the record.
        QTest::newRow("CTS") << 3 << false << "Change in CTS Detected" << false << "event 3 Change in CTS Detected";
        QTest::newRow("ring") << 6 << false << "The Phone is Ringing" << false << "event 6 The Phone is Ringing";
        QTest::newRow("EOF") << 7 << false << "End of File Detected" << false << "event 7 End of File Detected";
        QTest::newRow("break") << 1001 << false << "Break Received" << true << "error 1001 Break Received";
        // The record keeps what happened, also while its message is off.
        QTest::newRow("break off") << 1001 << true << "" << false << "error 1001 Break Received";
        QTest::newRow("framing") << 1004 << false << "Framing Error" << true << "error 1004 Framing Error";
        QTest::newRow("framing off") << 1004 << true << "" << false << "error 1004 Framing Error";
        // With the option on, a parity error still gets its box; only break and framing messages
        // are turned off.
        QTest::newRow("parity, messages off") << 1009 << true << "Parity Error" << true << "error 1009 Parity Error";
        // A code with no text of its own gets the general text.
        QTest::newRow("1005") << 1005 << false << "Unknown error or event" << true << "error 1005 Unknown error or event";
        // Code 1 neither shows nor records anything.
        QTest::newRow("send threshold") << 1 << false << "" << false << "";
    }
    void notifications()
    {
        QFETCH(int, code);
        QFETCH(bool, breakFrameOff);
        QFETCH(QString, message);
        QFETCH(bool, isError);
        QFETCH(QString, recorded);
        // Every row runs twice, answered with OK and with Cancel, each time with a fresh Handler.
        for (const Prompts::Answer answer : {Prompts::Answer::Ok, Prompts::Answer::Cancel}) {
            Handler h;
            h.options.breakFrameMessagesOff = breakFrameOff;
            h.prompts.answers << answer;
            h.port.raise(code);
            h.deliver();
            QCOMPARE(h.record.reports, recorded.isEmpty() ? QStringList() : QStringList{recorded});
            QCOMPARE(h.prompts.beeps(), isError ? 1 : 0);
            QCOMPARE(h.prompts.messages().size(), isError ? 1 : 0);
            QStringList calls;
            // An error box is followed by the status text, then a closed display on Cancel, then a
            // status reset. Any other message is only reported.
            if (isError) {
                const ScriptedPrompts::Question box = h.prompts.messages().first();
                QCOMPARE(box.text, message);
                QCOMPARE(box.title, QStringLiteral("Click Cancel to quit, OK to ignore."));
                QCOMPARE(box.icon, Prompts::Icon::None);
                QCOMPARE(box.buttons, Prompts::Buttons::OkCancel);
                calls << QStringLiteral("status Status: ") + message;
                if (answer == Prompts::Answer::Cancel)
                    calls << QStringLiteral("closed display");
                calls << QStringLiteral("status reset");
            } else if (!message.isEmpty()) {
                calls << QStringLiteral("report ") + message;
            }
            QCOMPARE(h.display.calls, calls);
            // Only an error answered with Cancel closes the port.
            QCOMPARE(h.port.portOpen(), !(isError && answer == Prompts::Answer::Cancel));
            QVERIFY(h.panes.shown.isEmpty());
        }
    }

    // The option is read at each notification, not once.
    void breakFrameOptionFollowedAsItChanges()
    {
        Handler h;
        h.prompts.answers << Prompts::Answer::Ok;
        h.options.breakFrameMessagesOff = true;
        h.port.raise(1001);
        h.deliver();
        // With messages off, the break leaves the display untouched. The second raise, after the
        // option is turned off, shows it.
        QVERIFY(h.display.calls.isEmpty());
        h.options.breakFrameMessagesOff = false;
        h.port.raise(1001);
        h.deliver();
        QCOMPARE(h.display.calls, (QStringList{"status Status: Break Received", "status reset"}));
    }

    // Received bytes take the road in: recorded, offered to the taps, shown;
    // no status, no box.
    void receivedDataGoesToTheReceiver()
    {
        Handler h;
        struct Watch : ReceiveTap {
            QByteArray seen;
            QByteArray take(const QByteArray &block) override
            {
                seen += block;
                return block;
            }
        } watch;
        // Adds a tap that keeps and passes on everything it sees, so the test can check that it
        // was offered the block.
        h.receiver.addTap(watch, Receiver::scriptOrder);
        h.port.receive("OK\r\n");
        h.deliver();
        QCOMPARE(h.record.reports, QStringList{"received 4f4b0d0a"});
        QCOMPARE(watch.seen, QByteArray("OK\r\n"));
        QCOMPARE(h.panes.shown, QList<QByteArray>{"OK\r\n"});
        QVERIFY(h.display.calls.isEmpty());
        // Received data asks no questions.
        QVERIFY(h.prompts.asked.isEmpty());
    }

    // Data keeps arriving while an error box is open, and is shown at once.
    void receivedDataShownWhileAnErrorBoxIsOpen()
    {
        Handler h;
        h.prompts.answers << Prompts::Answer::Ok;
        // This runs while the box is open. Data delivered inside it must reach the panes before
        // the box is answered.
        h.prompts.onQuestion = [&](const ScriptedPrompts::Question &) {
            h.port.receive("during");
            h.deliver();
        };
        h.port.raise(1009);
        h.deliver();
        QCOMPARE(h.panes.shown, QList<QByteArray>{"during"});
        QCOMPARE(h.prompts.messages().size(), 1);
    }

    // A burst of errors while the first one's box is open: one box per kind,
    // one beep, the later ones counted in that box's text and the status
    // bar; each still recorded. Another kind gets its own box. Once the box
    // is closed, the next error opens a box again with no count.
    void burstOfErrorsShowsOneBoxPerKind()
    {
        Handler h;
        // Three answers: the framing box, the parity box, and the framing box after the burst.
        h.prompts.answers << Prompts::Answer::Ok << Prompts::Answer::Ok << Prompts::Answer::Ok;
        bool burst = false;
        // Fires only on the first message box and only once. While that box is open it raises 299
        // more framing errors and one parity error.
        h.prompts.onQuestion = [&](const ScriptedPrompts::Question &q) {
            if (burst || q.kind != ScriptedPrompts::Question::Message)
                return;
            burst = true;
            for (int i = 0; i < 299; ++i)
                h.port.raise(1004);
            h.port.raise(1009);
            h.deliver();
        };
        h.port.raise(1004);
        h.deliver();

        // Each error is recorded: 1 + 299 + 1 = 301.
        QCOMPARE(h.record.reports.size(), 301);
        // One beep per box: one for framing and one for parity.
        QCOMPARE(h.prompts.beeps(), 2);
        QStringList texts;
        for (const auto &m : h.prompts.messages())
            texts << m.text;
        QCOMPARE(texts, (QStringList{"Framing Error", "Parity Error"}));
        // Each extra framing error rewrites the open box's text once. The count runs from "1 more
        // framing error", in the singular, up to 299.
        QCOMPARE(h.prompts.retexts.size(), 299);
        QCOMPARE(h.prompts.retexts.first().to, QStringLiteral("Framing Error\r\n\r\nand 1 more framing error"));
        QCOMPARE(h.prompts.retexts.last().from, QStringLiteral("Framing Error\r\n\r\nand 298 more framing errors"));
        QCOMPARE(h.prompts.retexts.last().to, QStringLiteral("Framing Error\r\n\r\nand 299 more framing errors"));
        QCOMPARE(h.prompts.retextsOfClosedBoxes, 0);
        QVERIFY(h.display.calls.contains(QStringLiteral("status Status: Framing Error, and 299 more framing errors")));
        // One reset for each box that closed.
        QCOMPARE(h.display.calls.count(QStringLiteral("status reset")), 2);

        h.prompts.onQuestion = nullptr;
        h.port.raise(1004);
        h.deliver();
        // After the box has closed, the next framing error opens a new box, without a count.
        QCOMPARE(h.prompts.messages().size(), 3);
        QCOMPARE(h.prompts.messages().last().text, QStringLiteral("Framing Error"));
        QCOMPARE(h.display.calls.last(), QStringLiteral("status reset"));
        QCOMPARE(h.prompts.unexpected, 0);
    }

    // The count's words for each error, one and many.
    void moreTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // The singular is used for a count of 1 and the plural otherwise. The unknown code is
        // counted as "errors or events".
        QTest::newRow("one framing") << 1004 << 1 << "and 1 more framing error";
        QTest::newRow("framing") << 1004 << 299 << "and 299 more framing errors";
        QTest::newRow("breaks") << 1001 << 2 << "and 2 more breaks";
        QTest::newRow("parity") << 1009 << 5 << "and 5 more parity errors";
        QTest::newRow("overrun") << 1006 << 3 << "and 3 more overrun errors";
        QTest::newRow("unknown") << 1005 << 4 << "and 4 more unknown errors or events";
    }
    void moreTexts()
    {
        QFETCH(int, code);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(commErrorMoreText(code, count), text);
    }
};

QTEST_GUILESS_MAIN(TestLineEvents)
#include "tst_lineevents.moc"
