// The one road in: every block is recorded whole, offered to the taps in
// their order, and what they leave reaches the panes.
#include "base/clock.h"
#include "base/terminaloptions.h"
#include "display/paneinterfaces.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "display/receiver.h"
#include "display/receivetap.h"
#include "recordingtap.h"
#include "scriptedprompts.h"
#include "tickingclock.h"
#include "transfer/commlog.h"

#include <QtTest>
#include <functional>

namespace {

// The panes: the blocks shown, in order.
class Panes : public ReceiveSink
{
public:
    void showReceived(const QByteArray &block) override { shown << block; }
    QList<QByteArray> shown;
};

// A tap that writes down what it saw in a log shared by all taps, and takes
// the bytes its rule chooses.
class Tap : public ReceiveTap
{
public:
    Tap(const QString &name, QStringList &log) : m_name(name), m_log(log) {}
    QByteArray take(const QByteArray &block) override
    {
        m_log << m_name + QLatin1Char(':') + QString::fromLatin1(block);
        if (onTake)
            onTake();
        return keep ? keep(block) : block;
    }
    std::function<QByteArray(const QByteArray &)> keep;   // what it leaves; unset: all
    std::function<void()> onTake;

private:
    QString m_name;
    QStringList &m_log;
};

// How a tap of the table's rows treats a block.
std::function<QByteArray(const QByteArray &)> rule(const QString &what)
{
    if (what == QLatin1String("watch"))
        return {};
    if (what == QLatin1String("all"))
        return [](const QByteArray &) { return QByteArray(); };
    // "head N": takes the first N bytes, leaves the rest.
    const int n = what.section(QLatin1Char(' '), 1).toInt();
    return [n](const QByteArray &b) { return b.mid(n); };
}

struct Road
{
    SessionTapPoint point;
    RecordingTap record;
    Panes panes;
    Receiver receiver{point, panes};
    QStringList log;
    Road() { point.attach(record); }
};

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT
private slots:
    // Taps are given as "name order rule" and registered in the row's order;
    // they see the block by order, each what those before it left.
    void tapsInOrder_data()
    {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QList<QByteArray>>("shown");
        QTest::newRow("no taps") << QStringList{} << QStringList{} << QList<QByteArray>{"OK\r\n"};
        QTest::newRow("a watcher sees all, panes too")
            << QStringList{"script 200 watch"} << QStringList{"script:OK\r\n"} << QList<QByteArray>{"OK\r\n"};
        QTest::newRow("a transfer takes all, the panes see nothing, nor the script")
            << QStringList{"script 200 watch", "transfer 100 all"} << QStringList{"transfer:OK\r\n"}
            << QList<QByteArray>{};
        QTest::newRow("a transfer takes its head, the script sees the rest")
            << QStringList{"script 200 watch", "transfer 100 head 2"} << QStringList{"transfer:OK\r\n", "script:\r\n"}
            << QList<QByteArray>{"\r\n"};
        QTest::newRow("equal orders go in the order added")
            << QStringList{"b 200 head 1", "a 200 head 1"} << QStringList{"b:OK\r\n", "a:K\r\n"}
            << QList<QByteArray>{"\r\n"};
        QTest::newRow("a lower order added last still goes first")
            << QStringList{"late 300 watch", "early 10 head 3"} << QStringList{"early:OK\r\n", "late:\n"}
            << QList<QByteArray>{"\n"};
    }
    void tapsInOrder()
    {
        QFETCH(QStringList, taps);
        QFETCH(QStringList, seen);
        QFETCH(QList<QByteArray>, shown);
        Road road;
        std::vector<std::unique_ptr<Tap>> owned;
        for (const QString &t : taps) {
            const QStringList parts = t.split(QLatin1Char(' '));
            owned.push_back(std::make_unique<Tap>(parts[0], road.log));
            owned.back()->keep = rule(parts.mid(2).join(QLatin1Char(' ')));
            road.receiver.addTap(*owned.back(), parts[1].toInt());
        }
        road.receiver.receive("OK\r\n");
        QCOMPARE(road.log, seen);
        QCOMPARE(road.panes.shown, shown);
        // The record has every byte read, also those a tap took.
        QCOMPARE(road.record.reports, QStringList{"received 4f4b0d0a"});
    }

    // The record is made before any tap sees the block.
    void recordedBeforeTheTaps()
    {
        Road road;
        Tap transfer(QStringLiteral("transfer"), road.log);
        qsizetype recordedWhenSeen = -1;
        transfer.onTake = [&] { recordedWhenSeen = road.record.reports.size(); };
        road.receiver.addTap(transfer, Receiver::transferOrder);
        road.receiver.receive("x");
        QCOMPARE(recordedWhenSeen, 1);
    }

    // Nothing read is nothing received.
    void emptyBlockGoesNowhere()
    {
        Road road;
        Tap watcher(QStringLiteral("w"), road.log);
        road.receiver.addTap(watcher, Receiver::scriptOrder);
        road.receiver.receive(QByteArray());
        QVERIFY(road.log.isEmpty());
        QVERIFY(road.panes.shown.isEmpty());
        QVERIFY(road.record.reports.isEmpty());
    }

    // A transfer that ends inside its own take removes itself and the
    // script's tap; neither is called again, and the rest goes to the panes.
    void tapsRemovedOnTheWayAreNotCalled()
    {
        Road road;
        auto transfer = std::make_unique<Tap>(QStringLiteral("transfer"), road.log);
        auto script = std::make_unique<Tap>(QStringLiteral("script"), road.log);
        transfer->keep = rule(QStringLiteral("head 1"));
        transfer->onTake = [&] {
            road.receiver.removeTap(*script);
            road.receiver.removeTap(*transfer);
            script.reset();
        };
        road.receiver.addTap(*transfer, Receiver::transferOrder);
        road.receiver.addTap(*script, Receiver::scriptOrder);
        road.receiver.receive("AB");
        QCOMPARE(road.log, QStringList{"transfer:AB"});
        QCOMPARE(road.panes.shown, QList<QByteArray>{"B"});
        QVERIFY(!road.receiver.hasTap(*transfer));
        road.receiver.receive("C");
        QCOMPARE(road.log, QStringList{"transfer:AB"});
        QCOMPARE(road.panes.shown, (QList<QByteArray>{"B", "C"}));
    }

    // A tap added while a block is under way sees the blocks after it.
    void tapAddedOnTheWaySeesTheNextBlock()
    {
        Road road;
        Tap first(QStringLiteral("first"), road.log);
        Tap added(QStringLiteral("added"), road.log);
        first.onTake = [&] { road.receiver.addTap(added, Receiver::scriptOrder); };
        road.receiver.addTap(first, Receiver::transferOrder);
        road.receiver.receive("1");
        QCOMPARE(road.log, QStringList{"first:1"});
        first.onTake = nullptr;
        road.receiver.receive("2");
        QCOMPARE(road.log, (QStringList{"first:1", "first:2", "added:2"}));
    }

    // A tap added again moves to its new place instead of seeing blocks twice.
    void addingATapAgainMovesIt()
    {
        Road road;
        Tap a(QStringLiteral("a"), road.log);
        Tap b(QStringLiteral("b"), road.log);
        road.receiver.addTap(a, 10);
        road.receiver.addTap(b, 20);
        road.receiver.addTap(a, 30);
        road.receiver.receive("x");
        QCOMPARE(road.log, (QStringList{"b:x", "a:x"}));
        road.receiver.removeTap(a);
        road.receiver.removeTap(b);
        road.receiver.receive("y");
        QCOMPARE(road.log, (QStringList{"b:x", "a:x"}));
        QCOMPARE(road.panes.shown, (QList<QByteArray>{"x", "y"}));
    }

    // A block received inside a tap (one that served events) takes the
    // whole road before the outer block goes on.
    void blockReceivedInsideATap()
    {
        Road road;
        Tap watcher(QStringLiteral("w"), road.log);
        bool inner = false;
        watcher.onTake = [&] {
            if (std::exchange(inner, true))
                return;
            road.receiver.receive("in");
        };
        road.receiver.addTap(watcher, Receiver::scriptOrder);
        road.receiver.receive("out");
        QCOMPARE(road.log, (QStringList{"w:out", "w:in"}));
        QCOMPARE(road.panes.shown, (QList<QByteArray>{"in", "out"}));
        QCOMPARE(road.record.reports, (QStringList{"received 6f7574", "received 696e"}));
    }

    // The record and the right pane's time column get one reading of the
    // clock for a block, so the two agree to the microsecond.
    void recordAndPaneShareOneTime()
    {
        TickingClock clock;
        PaneText left, right;
        TerminalOptions options;
        options.levelPanes = false;
        ScriptedPrompts prompts;
        PaneRenderer renderer(left, right, options);
        renderer.setClock(&clock);
        CommLog log(prompts);
        ReceivePipeline pipeline(renderer, log, prompts, options);
        SessionTapPoint point;
        RecordingTap record;
        point.attach(record);
        Receiver receiver(point, pipeline);
        receiver.setClock(&clock);
        receiver.receive("first\r\n");
        receiver.receive("second\r\n");
        QCOMPARE(record.receivedTimes.size(), 2);
        QVERIFY(record.receivedTimes[0] != record.receivedTimes[1]);
        QCOMPARE(right.times().lineTime(0, 5), std::optional<qint64>(record.receivedTimes[0]));
        QCOMPARE(right.times().lineTime(7, 13), std::optional<qint64>(record.receivedTimes[1]));
    }
};

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
