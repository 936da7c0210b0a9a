/*
 * Exercises Modem's dial and hang-up against a fake port, a fake clock, scripted prompts and a
 * display that records its calls. Every test builds a Fixture, whose members are constructed in
 * declaration order, so the port, clock and prompts exist before the display, traffic and modem
 * that are handed them. The modem writes through LineTraffic on the port. The tests then check
 * four things: the bytes written, the display calls, the warnings shown, and each hang-up enable
 * change and DTR value.
 */
#include "fakeclock.h"
#include "fakeport.h"
#include "recordingportdisplay.h"
#include "scriptedprompts.h"
#include "shownmessages.h"
#include "transfer/modem.h"
#include "transfer/linetraffic.h"

#include <QtTest>

namespace {

// Records every value DTR is given.
class DtrPort : public FakePort
{
public:
    // Every DTR value the port is asked to take, in call order; the hang-up test clears it after
    // its own setup so only the modem's sets remain.
    QList<bool> dtrSets;

protected:
    // Records the value before the base class applies it, so a DTR change the fake port refuses is
    // still counted.
    Result applyProperty(Property which, const PortProperties &next) override
    {
        // Only DTR changes are noted; every other property passes straight through.
        if (which == Property::Dtr)
            dtrSets << next.dtr;
        return FakePort::applyProperty(which, next);
    }
};

// Reordering these members would hand the display, traffic or modem an object not yet constructed.
struct Fixture
{
    DtrPort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    RecordingPortDisplay display{port, prompts};
    LineTraffic traffic{port};
    Modem modem{traffic, clock, prompts, display};
    // Each value Modem emits through hangUpEnabledChanged, in emission order.
    QList<bool> hangUpEnabled;

    Fixture()
    {
        QObject::connect(&modem, &Modem::hangUpEnabledChanged, [this](bool on) { hangUpEnabled << on; });
    }
};

} // namespace

class TestModem : public QObject
{
    Q_OBJECT
private slots:
    void dial_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<bool>("refuseOpen");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("displayCalls");
        QTest::addColumn<QStringList>("messages");
        // A closed port is toggled open, the open display shown, and the timer started twice: once
        // by the open, once more after the number goes out.
        const QStringList openedThenRestarted{"toggle", "open display", "start timer", "start timer"};
        QTest::newRow("default number, port closed opens first")
            << "#-###-###-####" << false << false << QByteArray("ATDT#-###-###-####\r\n") << openedThenRestarted << QStringList();
        QTest::newRow("port already open only sends and restarts the timer")
            << "5551234" << true << false << QByteArray("ATDT5551234\r\n") << QStringList{"start timer"} << QStringList();
        QTest::newRow("number sent exactly as typed")
            << " 9,,555 12W" << true << false << QByteArray("ATDT 9,,555 12W\r\n") << QStringList{"start timer"} << QStringList();
        // An empty answer stands for a cancelled box.
        QTest::newRow("cancelled box sends nothing")
            << "" << false << false << QByteArray() << QStringList() << QStringList();
        QTest::newRow("cancelled box with the port open sends nothing")
            << "" << true << false << QByteArray() << QStringList() << QStringList();
        // The toggle reports the refusal; Dial adds nothing.
        QTest::newRow("port that will not open")
            << "5551234" << false << true << QByteArray() << QStringList{"toggle", "closed display", "stop timer"}
            << QStringList{warning("No such port")};
    }
    void dial()
    {
        QFETCH(QString, answer);
        QFETCH(bool, portOpen);
        QFETCH(bool, refuseOpen);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, displayCalls);
        QFETCH(QStringList, messages);
        Fixture f;
        if (portOpen)
            QVERIFY(f.port.setPortOpen(true));
        if (refuseOpen)
            f.port.failures.insert(QStringLiteral("open"), QStringLiteral("No such port"));
        f.prompts.inputs << answer;

        f.modem.dial();

        // asked also holds the message boxes shown; taking those away must leave exactly the one
        // input box.
        QCOMPARE(f.prompts.asked.size() - f.prompts.messages().size(), 1);
        const auto &box = f.prompts.asked.first();
        QCOMPARE(box.kind, ScriptedPrompts::Question::Input);
        QCOMPARE(box.text, QStringLiteral("Enter Phone Number:"));
        QCOMPARE(box.title, QStringLiteral("Dial Number"));
        QCOMPARE(box.defaultText, QStringLiteral("#-###-###-####"));

        QCOMPARE(f.port.written(), sent);
        QCOMPARE(f.display.calls, displayCalls);
        QCOMPARE(shownMessages(f.prompts), messages);
        // Hang-up is enabled once, and only when a dial actually went out.
        QCOMPARE(f.hangUpEnabled, sent.isEmpty() ? QList<bool>() : QList<bool>{true});
        // For example, closed, answered "5551234" and open refused gives false; closed and
        // cancelled also stays false.
        QCOMPARE(f.port.portOpen(), portOpen || (!answer.isEmpty() && !refuseOpen));
    }

    // The number is not remembered: every box starts from the same text.
    void dialDoesNotRememberTheNumber()
    {
        Fixture f;
        QVERIFY(f.port.setPortOpen(true));
        // The empty second answer cancels the second box; only that box's default text matters.
        f.prompts.inputs << QStringLiteral("123") << QString();
        f.modem.dial();
        f.modem.dial();
        QCOMPARE(f.prompts.asked.size(), 2);
        QCOMPARE(f.prompts.asked[1].defaultText, QStringLiteral("#-###-###-####"));
    }

    void hangUp_data()
    {
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<bool>("dtr");
        // Comma-separated operation names the fake port refuses, each with the message "refused: "
        // plus the name.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("open, DTR low") << true << false << QString() << QByteArray("ATH") << QString();
        QTest::newRow("open, DTR high") << true << true << QString() << QByteArray("ATH") << QString();
        QTest::newRow("closed: the refused write is reported once")
            << false << true << QString() << QByteArray() << "Data cannot be written: the port is not open.";
        // DTR is refused for each of its three sets (high, low, restore), yet only one warning
        // appears.
        QTest::newRow("DTR cannot be set: one message for three refusals")
            << true << false << "dtr" << QByteArray("ATH") << "refused: dtr";
        // Both the write and the close fail; the warning is the close's.
        QTest::newRow("write and close refused: the later one")
            << true << false << "output,close" << QByteArray() << "refused: close";
    }
    void hangUp()
    {
        QFETCH(bool, portOpen);
        QFETCH(bool, dtr);
        QFETCH(QString, failing);
        QFETCH(QByteArray, sent);
        QFETCH(QString, message);
        Fixture f;
        // DTR is set before opening and the record cleared, so dtrSets holds only what hangUp
        // itself sets.
        QVERIFY(f.port.setDtrEnable(dtr));
        f.port.dtrSets.clear();
        if (portOpen)
            QVERIFY(f.port.setPortOpen(true));
        for (const QString &op : failing.split(QLatin1Char(','), Qt::SkipEmptyParts))
            f.port.failures.insert(op, QStringLiteral("refused: ") + op);

        f.modem.hangUp();

        QCOMPARE(f.port.written(), sent);
        // DTR pulses high, low, and gets its old value back.
        QCOMPARE(f.port.dtrSets, (QList<bool>{true, false, dtr}));
        if (failing.isEmpty())
            QCOMPARE(f.port.dtrEnable(), dtr);
        QCOMPARE(f.hangUpEnabled, QList<bool>{false});
        // Every row ends closed unless closing was refused; the closed row never opened.
        QCOMPARE(f.port.portOpen(), failing.contains(QLatin1String("close")));
        QCOMPARE(shownMessages(f.prompts), message.isEmpty() ? QStringList() : QStringList{warning(message)});
        // The port-closed display and the status panel, whatever happened.
        QCOMPARE(f.display.calls, (QStringList{"closed display", "Status=Status: "}));
    }

    // The port closes once the hang-up command has left it, or after a
    // second when the line does not take it.
    void hangUpLetsTheCommandLeaveFirst_data()
    {
        QTest::addColumn<int>("drainAtMs");
        QTest::addColumn<int>("closedAtMs");
        QTest::newRow("drains after 30 ms") << 30 << 30;
        QTest::newRow("never drains") << -1 << 1000;
    }
    void hangUpLetsTheCommandLeaveFirst()
    {
        QFETCH(int, drainAtMs);
        QFETCH(int, closedAtMs);
        Fixture f;
        QVERIFY(f.port.setPortOpen(true));
        // Written bytes stay pending until drain() is called, so hangUp has to wait for them or
        // time out.
        f.port.holdOutput = true;
        const qint64 start = f.clock.nowMs();
        if (drainAtMs >= 0)
            f.clock.at(start + drainAtMs, [&f] { f.port.drain(); });
        f.modem.hangUp();

        QCOMPARE(f.port.written(), QByteArray("ATH"));
        QVERIFY(!f.port.portOpen());
        // Nothing after the close waits: the time now is the time it closed.
        const qint64 closedBy = f.clock.nowMs() - start;
        // Up to 5 ms of slack above the expected close time allows for the clock's steps while
        // waiting.
        QVERIFY2(closedBy >= closedAtMs && closedBy <= closedAtMs + 5, qPrintable(QString::number(closedBy)));
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(f.display.calls, (QStringList{"closed display", "Status=Status: "}));
    }
};

QTEST_GUILESS_MAIN(TestModem)
#include "tst_modem.moc"
