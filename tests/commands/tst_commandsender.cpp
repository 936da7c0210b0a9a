/*
 * Checks the command sender on a fake port, clock and prompts. A Rig gives every slot the same
 * identifiers and puts a command into the selected slot. A click runs sendPressCommand or
 * sendReleaseCommand, and the port's writes are read back as a timeline of bytes and fake-clock
 * times. Events scheduled on the fake clock fire while the sender waits in a command's pauses;
 * that is how clicks, selection steps, port closes, room on the line and device loss are injected
 * mid-command. Afterwards the sender must be idle and the prompts must hold exactly the expected
 * messages.
 */
#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "display/paneinterfaces.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "transfer/linetraffic.h"
#include "writetimeline.h"

#include <QtTest>

namespace {

// Keeps each rendered piece; when port is set, it also records how many writes the port had at
// each render, which shows whether a piece was shown before or after it was written.
class RecordingRenderer : public SentRenderer
{
public:
    void renderSent(const QByteArray &text) override
    {
        shown.append(text);
        if (port)
            writesWhenShown.append(port->writes.size());
    }
    QList<QByteArray> shown;
    const FakePort *port = nullptr;   // when set, how many writes each showing followed
    QList<qsizetype> writesWhenShown;
};

// The sender with a fake port, clock and prompts around it. Slot 1 holds the
// command under test; the other kind's identifiers and text are set to
// values that would show if the sender read the wrong command.
struct Rig
{
    CommandTable table;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    RecordingRenderer renderer;
    LineTraffic traffic{port};
    CommandSender sender{table, traffic, clock, prompts, renderer};
    // Fake clock reading at construction; every timeline and scheduled time is counted from it.
    qint64 start = clock.nowMs();

    Rig()
    {
        renderer.port = &port;
        port.clockMs = clock.nowRef();
        (void)port.setPortOpen(true);
        // PRESS uses $ for hex and ~ for pauses, RELEASE # and ^, in every slot, so a slot stepped
        // to mid-command keeps them unless a test changes it.
        for (int s = 1; s <= CommandTable::slotCount; ++s) {
            CommandSlot &slot = table.working(s);
            slot.pressHexId = "$";
            slot.pressDelayId = "~";
            slot.releaseHexId = "#";
            slot.releaseDelayId = "^";
        }
    }

    // Writes into whichever slot is selected for kind, so set follows the table's current index
    // rather than always slot 1.
    void set(CommandKind kind, const QByteArray &text, const QByteArray &hexId, const QByteArray &delayId)
    {
        CommandSlot &slot = table.working(table.index(kind));
        slot.text(kind) = text;
        slot.hexId(kind) = hexId;
        slot.delayId(kind) = delayId;
    }

    void click(CommandKind kind)
    {
        kind == CommandKind::Press ? sender.sendPressCommand() : sender.sendReleaseCommand();
    }

    QString timeline() const { return writeTimeline(port, start); }

    // Neither command is being sent, and neither is queued behind the other.
    bool idle() const
    {
        return !sender.pressBusy() && !sender.releaseBusy() && !sender.pressPending() && !sender.releasePending();
    }
};

} // namespace

class TestCommandSender : public QObject
{
    Q_OBJECT
private slots:
    void hexPairCoversEveryByte()
    {
        // Each value as two hex digits in both cases, e.g. 10 as "0A" and "0a"; both must map back
        // to 10.
        for (int v = 0; v < 256; ++v) {
            const QByteArray upper = QByteArray::number(v, 16).rightJustified(2, '0').toUpper();
            QCOMPARE(CommandSender::hexPairToByte(upper), v);
            QCOMPARE(CommandSender::hexPairToByte(upper.toLower()), v);
        }
    }

    void hexPairOddTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << QByteArray() << 0;
        // One digit serves as both halves, so "4" gives 0x44; a character that is not a hex digit
        // counts as 0 in its place, so "G1" is 0x01 and "1G" is 0x10.
        QTest::newRow("one digit is both") << QByteArray("4") << 0x44;
        QTest::newRow("non-digit first") << QByteArray("G1") << 0x01;
        QTest::newRow("non-digit last") << QByteArray("1G") << 0x10;
        QTest::newRow("both non-digits") << QByteArray("~~") << 0;
        QTest::newRow("high byte characters") << QByteArray("\xff\xff") << 0;
    }
    void hexPairOddTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(CommandSender::hexPairToByte(text), value);
    }

    // What reaches the port for one command: each write with its time, one
    // render per write, and no flag left set. Every example runs once as
    // the PRESS and once as the RELEASE command.
    void commandTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("hexId");
        QTest::addColumn<QByteArray>("delayId");
        QTest::addColumn<QString>("expected");

        struct Example {
            const char *text;
            const char *hexId;
            const char *delayId;
            const char *expected;
        };
        // In expected, each write is its bytes, printable ones as they are and others as two hex
        // digits in angle brackets, then @ and the ms after start. A pause digit counts 100 ms:
        // A~5B sends B at 500, and A~9~9~9B adds up to 2700. Each pause ends a write, so
        // back-to-back pauses or a trailing pause give empty writes. A non-digit after the pause
        // identifier, as in A~xB, waits 0 ms but still splits the write.
        const Example examples[] = {
            {"PWR$0D", "$", "~", "PWR<0D>@0"},
            {"A~5B", "$", "~", "A@0 B@500"},
            {"~9X~0Y", "$", "~", "@0 X@900 Y@900"},
            {"AB~3", "$", "~", "AB@0 @300"},
            {"A~5~3B", "$", "~", "A@0 @500 B@800"},
            {"X$4", "$", "~", "XD@0"},
            {"$G1", "$", "~", "<01>@0"},
            {"$1~5X", "$", "~", "<10>X@0"},
            {"$0d", "$", "~", "<0D>@0"},
            {"$1G", "$", "~", "<10>@0"},
            {"X$", "$", "~", "X<00>@0"},
            {"~5AB", "$", "~", "@0 AB@500"},
            {"A~9~9~9B", "$", "~", "A@0 @900 @1800 B@2700"},
            {"A~xB", "$", "~", "A@0 B@0"},
            {"AB~", "$", "~", "AB@0 @0"},
            {"A$41", "$", "$", "AA@0 @400"},
            {"A$41~5B", "", "", "A$41~5B@0"},
            {"A$41~5B", "$$", "~~", "A$41~5B@0"},
            {"H41h41", "h", "T", "H41A@0"},
            {"1t2T3", "h", "T", "1t2@0 @300"},
            {"a b\t$FF", "$", "~", "a<20>b<09><FF>@0"},
            {"\xe9~1\xff\x80", "$", "~", "<E9>@0 <FF><80>@100"},
        };
        // Identifiers match case by case: with h and T, "H41h41" sends H41 and then A, and "1t2T3"
        // pauses only at T. With empty or two-character identifiers the text goes out unchanged.
        for (const Example &e : examples) {
            for (CommandKind kind : {CommandKind::Press, CommandKind::Release}) {
                const char *name = kind == CommandKind::Press ? "PRESS" : "RELEASE";
                QTest::addRow("%s %s (%s %s)", name, e.text, e.hexId, e.delayId)
                    << int(kind) << QByteArray(e.text) << QByteArray(e.hexId) << QByteArray(e.delayId)
                    << QString::fromLatin1(e.expected);
            }
        }
    }
    void commandTexts()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, hexId);
        QFETCH(QByteArray, delayId);
        QFETCH(QString, expected);

        Rig rig;
        // The other kind gets text and identifiers that would show in the timeline if the sender
        // read them instead.
        const CommandKind other = CommandKind(kind) == CommandKind::Press ? CommandKind::Release : CommandKind::Press;
        rig.set(other, "WRONG", "A", "B");
        rig.set(CommandKind(kind), text, hexId, delayId);
        rig.click(CommandKind(kind));
        QCOMPARE(rig.timeline(), expected);
        QCOMPARE(rig.renderer.shown, rig.port.writes);
        QVERIFY(rig.idle());
        // The sender asked the user nothing.
        QCOMPARE(rig.prompts.asked.size(), 0);
    }

    // Clicks, selection steps and port closes scheduled inside the pauses of
    // a first click, with the writes that result and the messages shown.
    // Events: D mouse-down, U mouse-up, C port closes. The PRESS command is
    // "A~5B", the RELEASE command "R^2S".
    void clicksDuringPauses_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("messages");

        const QStringList none;
        const QStringList closedMidway{QStringLiteral("Data cannot be written: the port is not open.")};
        // R^2S is queued while A~5B waits and goes out at 500, when B does; its own 200 ms pause
        // puts S at 700.
        QTest::newRow("quick click: up waits for the PRESS command")
            << "D@0 U@200" << "A@0 B@500 R@500 S@700" << none;
        QTest::newRow("down during a RELEASE pause waits for it")
            << "U@0 D@100" << "R@0 S@200 A@200 B@700" << none;
        QTest::newRow("second down during a PRESS pause")
            << "D@0 D@100" << "A@0 B@500 A@500 B@1000" << none;
        QTest::newRow("second up during a RELEASE pause")
            << "U@0 U@100" << "R@0 S@200 R@200 S@400" << none;
        QTest::newRow("clicks sent in the order they came")
            << "D@0 U@100 D@200 U@300" << "A@0 B@500 R@500 S@700 A@700 B@1200 R@1200 S@1400" << none;
        QTest::newRow("down then up during a PRESS pause")
            << "D@0 D@100 U@200" << "A@0 B@500 A@500 B@1000 R@1000 S@1200" << none;
        QTest::newRow("click during a pending command's pause")
            << "D@0 U@100 D@600" << "A@0 B@500 R@500 S@700 A@700 B@1200" << none;
        QTest::newRow("port closed in a pause")
            << "D@0 C@100" << "A@0" << closedMidway;
        // The close aborts PRESS and drops the queued RELEASE, with a single message.
        QTest::newRow("port closed with a RELEASE pending: one report")
            << "D@0 U@100 C@200" << "A@0" << closedMidway;
        // The close falls in RELEASE's pause after R at 500; the mouse-down at 650 adds neither a
        // write nor a second message.
        QTest::newRow("port closed in a pending command's pause")
            << "D@0 U@100 C@600 D@650" << "A@0 B@500 R@500" << closedMidway;
    }
    void clicksDuringPauses()
    {
        QFETCH(QString, events);
        QFETCH(QString, expected);
        QFETCH(QStringList, messages);

        Rig rig;
        rig.set(CommandKind::Press, "A~5B", "$", "~");
        rig.set(CommandKind::Release, "R^2S", "#", "^");

        const QStringList list = events.split(QLatin1Char(' '));
        // The first event is the click that starts the run; the rest are scheduled and fire during
        // the pauses of whatever is being sent.
        for (qsizetype i = 1; i < list.size(); ++i) {
            const QStringList e = list.at(i).split(QLatin1Char('@'));
            std::function<void()> act;
            if (e[0] == QLatin1String("D"))
                act = [&rig] { rig.sender.sendPressCommand(); };
            else if (e[0] == QLatin1String("U"))
                act = [&rig] { rig.sender.sendReleaseCommand(); };
            else
                act = [&rig] { QVERIFY(rig.port.setPortOpen(false)); };
            rig.clock.at(rig.start + e[1].toLongLong(), act);
        }
        rig.click(list.first().startsWith(QLatin1Char('D')) ? CommandKind::Press : CommandKind::Release);
        // Fires any scheduled events still left after the first click returns.
        rig.clock.advance(5000);

        QCOMPARE(rig.timeline(), expected);
        QCOMPARE(rig.renderer.shown, rig.port.writes);
        QVERIFY(rig.idle());
        QStringList shown;
        for (const auto &q : rig.prompts.messages()) {
            shown << q.text;
            QCOMPARE(q.title, QStringLiteral("Velmora II"));
            QCOMPARE(q.icon, Prompts::Icon::Warning);
        }
        QCOMPARE(shown, messages);
    }

    // The text goes on from where it was, but a selection stepped during a
    // pause brings the identifiers of the newly selected slot.
    void selectionSteppedInAPause()
    {
        Rig rig;
        rig.set(CommandKind::Press, "A~5B~1#41$41", "$", "~");
        rig.table.working(2).pressText = "unused";
        rig.table.working(2).pressHexId = "#";
        // At 100 ms, during the first pause, the selection moves to slot 2, whose hex identifier
        // is # and pause identifier ~. The text stays slot 1's: after B at 500, ~1 waits 100 ms,
        // #41 now reads as hex for A, and $41 stays plain, so A$41 goes at 600. Slot 2's own text
        // is never sent.
        rig.clock.at(rig.start + 100, [&] { rig.table.stepIndexUp(CommandKind::Press); });
        rig.sender.sendPressCommand();
        QCOMPARE(rig.table.pressIndex(), 2);
        QCOMPARE(rig.timeline(), QStringLiteral("A@0 B@500 A$41@600"));
    }

    // While the PRESS command is in a pause, the flags say what is under way
    // and what waits.
    void flagsDuringAPause()
    {
        Rig rig;
        rig.set(CommandKind::Press, "A~5B", "$", "~");
        rig.set(CommandKind::Release, "R", "#", "^");
        bool checked = false;
        // Runs inside sendPressCommand, during the pause of A~5B: PRESS is under way, and a
        // RELEASE click only queues.
        rig.clock.at(rig.start + 100, [&] {
            QVERIFY(rig.sender.pressBusy());
            QVERIFY(!rig.sender.releaseBusy());
            rig.sender.sendReleaseCommand();
            QVERIFY(rig.sender.releasePending());
            QVERIFY(!rig.sender.pressPending());
            checked = true;
        });
        rig.sender.sendPressCommand();
        // No advance was made, so the callback ran inside the pause; by the time the call returns,
        // nothing is busy or pending.
        QVERIFY(checked);
        QVERIFY(rig.idle());
    }

    void portClosedAtStart_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("PRESS") << int(CommandKind::Press) << QByteArray("A~5B");
        QTest::newRow("empty PRESS") << int(CommandKind::Press) << QByteArray();
        QTest::newRow("RELEASE") << int(CommandKind::Release) << QByteArray("R");
        QTest::newRow("empty RELEASE") << int(CommandKind::Release) << QByteArray();
    }
    void portClosedAtStart()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, text);
        Rig rig;
        // The port is closed before the click: even an empty command brings one message, and
        // nothing is written or shown.
        QVERIFY(rig.port.setPortOpen(false));
        rig.set(CommandKind(kind), text, "$", "~");
        rig.click(CommandKind(kind));
        QVERIFY(rig.port.writes.isEmpty());
        QVERIFY(rig.renderer.shown.isEmpty());
        QVERIFY(rig.idle());
        QCOMPARE(rig.prompts.messages().size(), 1);
        const auto q = rig.prompts.messages().first();
        QCOMPARE(q.text, QStringLiteral("Please open a port before,\r\ntrying to transmit a command."));
        QCOMPARE(q.title, QStringLiteral("Text Editor"));
        QCOMPARE(q.icon, Prompts::Icon::Warning);
        QCOMPARE(q.buttons, Prompts::Buttons::Ok);
    }

    // An empty PRESS command makes one write of no bytes, shown as such; an
    // empty RELEASE command does nothing at all.
    void emptyCommands_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("writes");
        QTest::newRow("PRESS") << int(CommandKind::Press) << 1;
        QTest::newRow("RELEASE") << int(CommandKind::Release) << 0;
    }
    void emptyCommands()
    {
        QFETCH(int, kind);
        QFETCH(int, writes);
        Rig rig;
        rig.set(CommandKind(kind), QByteArray(), "$", "~");
        rig.click(CommandKind(kind));
        QCOMPARE(rig.port.writes.size(), writes);
        QCOMPARE(rig.port.written(), QByteArray());
        QCOMPARE(rig.renderer.shown, rig.port.writes);
        QVERIFY(rig.idle());
    }

    // A failing write ends the command at once, whatever the cause.
    void writeRefused()
    {
        Rig rig;
        rig.set(CommandKind::Press, "A~5B", "$", "~");
        // The fake port fails its output with this text, which reaches the user unchanged.
        rig.port.failures.insert(QStringLiteral("output"), QStringLiteral("Device not ready"));
        rig.sender.sendPressCommand();
        QVERIFY(rig.port.writes.isEmpty());
        QVERIFY(rig.renderer.shown.isEmpty());
        QVERIFY(rig.idle());
        QCOMPARE(rig.prompts.messages().size(), 1);
        QCOMPARE(rig.prompts.messages().first().text, QStringLiteral("Device not ready"));
        // The clock has not moved: the failure came before the pause of A~5B could start.
        QCOMPARE(rig.clock.nowMs(), rig.start);
    }

    // Each piece shows in the left pane only after it has gone to the port.
    void showsWhatWentOut()
    {
        Rig rig;
        rig.set(CommandKind::Press, "A~1B", "$", "~");
        rig.sender.sendPressCommand();
        QCOMPARE(rig.timeline(), QStringLiteral("A@0 B@100"));
        QCOMPARE(rig.renderer.shown, QList<QByteArray>({"A", "B"}));
        // Each render followed its write: one write when A showed, two when B did.
        QCOMPARE(rig.renderer.writesWhenShown, QList<qsizetype>({1, 2}));
    }

    // A line that cannot take a part yet holds the command: the next pause
    // starts once the device has taken it, and a mouse-up meanwhile waits
    // for the whole PRESS command.
    void partsWaitForRoom()
    {
        Rig rig;
        rig.set(CommandKind::Press, "AB~1CD", "$", "~");
        rig.set(CommandKind::Release, "R", "#", "^");
        // With holdRoom set, the port takes no more bytes until makeRoom. The room at 50 lets AB
        // go, so the 100 ms pause ends at 150 for CD. CD then waits for the room made at 190, and
        // R, clicked at 30, follows it.
        rig.port.holdRoom = true;
        rig.clock.at(rig.start + 30, [&rig] { rig.click(CommandKind::Release); });
        rig.clock.at(rig.start + 50, [&rig] { rig.port.makeRoom(); });
        rig.clock.at(rig.start + 190, [&rig] {
            rig.port.makeRoom();
            rig.port.holdRoom = false;
        });
        rig.sender.sendPressCommand();
        // The readings thin out while nothing moves: the room made at 190 is
        // seen within 20 ms.
        QCOMPARE(rig.timeline().left(12), QStringLiteral("AB@0 CD@150 "));
        QVERIFY2(rig.timeline().contains(QRegularExpression(QStringLiteral("R@(19\\d|20\\d|210)$"))), qPrintable(rig.timeline()));
        QVERIFY(rig.idle());
        QVERIFY(rig.prompts.messages().isEmpty());
        // The wait slept between readings of the port.
        for (const auto &[from, until] : rig.clock.waits)
            QVERIFY(until > from);
    }

    // The device vanishes during a pause: the port has reported it, and the
    // command ends without a second message.
    void lostDeviceEndsTheCommandQuietly_data()
    {
        QTest::addColumn<bool>("holdRoom");
        QTest::newRow("lost during the pause") << false;
        QTest::newRow("lost while waiting for room") << true;
    }
    void lostDeviceEndsTheCommandQuietly()
    {
        QFETCH(bool, holdRoom);
        Rig rig;
        rig.set(CommandKind::Press, "A~9B", "$", "~");
        rig.set(CommandKind::Release, "R", "#", "^");
        rig.port.holdRoom = holdRoom;
        // A RELEASE clicked at 20 queues behind PRESS. Losing the device at 300, during the 900 ms
        // pause or the wait for room, ends both, so only A goes out.
        rig.clock.at(rig.start + 20, [&rig] { rig.click(CommandKind::Release); });
        rig.clock.at(rig.start + 300, [&rig] { rig.port.loseDevice(QStringLiteral("gone")); });
        rig.sender.sendPressCommand();
        QCOMPARE(rig.timeline(), QStringLiteral("A@0"));
        QVERIFY(rig.idle());
        // The sender adds no message of its own.
        QVERIFY(rig.prompts.messages().isEmpty());
    }
};

QTEST_MAIN(TestCommandSender)
#include "tst_commandsender.moc"
