// The receive path shows, logs and records the same however the line's bytes
// are cut into reads: one byte at a time, in blocks of random sizes, in one
// block, or as a pseudo-terminal delivers bursts to the device port. And the
// panes reach the screen at most once a frame over a burst of blocks.
#include "display/panerenderer.h"
#include "display/receivepipeline.h"
#include "display/receiver.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "ptypair.h"
#include "readfile.h"
#include "recordingtap.h"
#include "scriptedprompts.h"
#include "serial/deviceport.h"
#include "transfer/commlog.h"
#include "transfer/logstatedisplay.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct NoDisplay : LogStateDisplay {
    void showLogOpen(const QString &) override {}
    void showNoLog() override {}
};

// The receive path as the main window joins it: record, pipeline, log and
// the two pane widgets, the renderer on a clock as in the program.
struct Road {
    FakeClock clock;
    PaneEdit leftEdit, rightEdit;
    TerminalOptions options;
    ScriptedPrompts prompts;
    NoDisplay display;
    PaneRenderer renderer{leftEdit.pane(), rightEdit.pane(), options};
    CommLog log{prompts};
    ReceivePipeline pipeline{renderer, log, prompts, options};
    SessionTapPoint point;
    RecordingTap record;
    Receiver receiver{point, pipeline};

    Road(bool hex, const QString &logPath)
    {
        options.hexSelected = hex;
        renderer.setClock(&clock);
        point.attach(record);
        log.setStateDisplay(&display);
        prompts.files.append(logPath);
        log.openLog();
    }
    void receive(const QByteArray &block)
    {
        clock.advanceNs(250000);
        receiver.receive(block);
        // The widgets follow the text block by block, as a flood's frames do.
        leftEdit.flush();
        rightEdit.flush();
    }
    QByteArray recorded() const
    {
        QByteArray bytes;
        for (const QString &r : record.reports) {
            if (r.startsWith(QLatin1String("received ")))
                bytes += QByteArray::fromHex(r.mid(9).toLatin1());
        }
        return bytes;
    }
};

struct Outcome {
    QByteArray left, right;
    QString leftShown, rightShown;
    QByteArray log, record;
};

Outcome outcome(Road &road, const QString &logPath)
{
    road.leftEdit.flush();
    road.rightEdit.flush();
    road.log.closeLog();
    return {road.leftEdit.pane().text(), road.rightEdit.pane().text(), road.leftEdit.shownText(),
            road.rightEdit.shownText(), readFile(logPath), road.recorded()};
}

QByteArray randomBytes(quint32 seed, qsizetype n, QByteArrayView without = {})
{
    QRandomGenerator rng(seed);
    QByteArray bytes;
    while (bytes.size() < n) {
        const char c = char(rng.bounded(256));
        if (!without.contains(c))
            bytes += c;
    }
    return bytes;
}

// Printable text with the given bytes strewn in, one in every `every`.
QByteArray textWith(quint32 seed, qsizetype n, QByteArrayView strewn, int every)
{
    QRandomGenerator rng(seed);
    QByteArray bytes;
    while (bytes.size() < n) {
        if (rng.bounded(every) == 0)
            bytes += strewn[rng.bounded(int(strewn.size()))];
        else
            bytes += char('!' + rng.bounded(94));
    }
    return bytes;
}

// Text in which every backspace follows two other characters and stands
// apart from the next: each erases the character before it, in one block as
// when it arrives alone.
QByteArray textWithBackspaces(quint32 seed, qsizetype n)
{
    QRandomGenerator rng(seed);
    QByteArray bytes = "ab";
    while (bytes.size() < n) {
        bytes += char('A' + rng.bounded(26));
        bytes += char('a' + rng.bounded(26));
        if (rng.bounded(3) == 0)
            bytes += '\b';
        if (rng.bounded(9) == 0)
            bytes += "\r\n";
    }
    return bytes;
}

// Cut points of a stream. A block is never cut so that a backspace stands
// first or second in it, except when it arrives alone: a backspace there
// follows the pane's own rule for a block's start, which tells the cutting.
QList<qsizetype> cuts(const QByteArray &stream, const QString &how)
{
    QList<qsizetype> at;
    if (how == QLatin1String("1 byte")) {
        for (qsizetype i = 1; i < stream.size(); ++i)
            at << i;
    } else if (how.startsWith(QLatin1String("random"))) {
        QRandomGenerator rng(how.size() * 977u);
        const int most = how.section(QLatin1Char(' '), 1).toInt();
        for (qsizetype i = 1 + rng.bounded(most); i < stream.size(); i += 1 + rng.bounded(most)) {
            if (stream[i] != '\b' && (i + 1 >= stream.size() || stream[i + 1] != '\b'))
                at << i;
        }
    }
    return at;
}

} // namespace

class TestReceiveCuttings : public QObject
{
    Q_OBJECT
private slots:
    void sameWhateverTheCutting_data();
    void sameWhateverTheCutting();
    void sameThroughThePtyReadLoop_data();
    void sameThroughThePtyReadLoop();
    void atMostOneScreenUpdateAFrame();
};

void TestReceiveCuttings::sameWhateverTheCutting_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("cutting");
    QTest::addColumn<bool>("levelling");
    // Short enough that the right pane is never cut (its cut depends on when
    // blocks come), long enough to wrap and level many lines.
    // A backspace alone in a block that takes back a wrapped line's first
    // character leaves the levelling done for that line: with levelling the
    // panes would tell such a cutting apart, so backspaces go without it.
    const struct {
        const char *name;
        QByteArray bytes;
        bool levelling;
    } fixtures[] = {
        {"lone CR", textWith(1, 3000, "\r", 40), true},
        {"CR LF", textWith(2, 3000, "\r\n", 30), true},
        {"CR, LF, CR LF mixed", textWith(3, 3000, "\r\n\r\r\n\n", 20), true},
        {"BEL and NUL", textWith(4, 3000, QByteArrayView("\a\0\a\0\r\n", 6), 15), true},
        {"backspace", textWithBackspaces(5, 3000), false},
        {"every byte but backspace", randomBytes(6, 3000, "\b"), true},
    };
    const char *cuttings[] = {"1 byte", "random 7", "random 300", "one block"};
    for (bool hex : {false, true}) {
        for (const auto &f : fixtures) {
            for (const char *c : cuttings) {
                QTest::addRow("%s, %s, %s", hex ? "HEX" : "ASCII", f.name, c)
                    << hex << f.bytes << QString::fromLatin1(c) << f.levelling;
            }
        }
    }
}

void TestReceiveCuttings::sameWhateverTheCutting()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, stream);
    QFETCH(QString, cutting);
    QFETCH(bool, levelling);
    QTemporaryDir dir;
    const QString wholePath = dir.filePath("whole.log");
    const QString cutPath = dir.filePath("cut.log");

    Road whole(hex, wholePath);
    whole.options.levelPanes = levelling;
    whole.receive(stream);
    const Outcome expected = outcome(whole, wholePath);

    Road cut(hex, cutPath);
    cut.options.levelPanes = levelling;
    qsizetype from = 0;
    for (qsizetype at : cuts(stream, cutting)) {
        cut.receive(stream.mid(from, at - from));
        from = at;
    }
    cut.receive(stream.mid(from));
    const Outcome got = outcome(cut, cutPath);

    QCOMPARE(got.log, stream);
    QCOMPARE(got.record, stream);
    QCOMPARE(expected.log, stream);
    QCOMPARE(got.right, expected.right);
    QCOMPARE(got.left, expected.left);
    QCOMPARE(got.rightShown, expected.rightShown);
    QCOMPARE(got.leftShown, expected.leftShown);
    QVERIFY(!got.rightShown.isEmpty());
}

void TestReceiveCuttings::sameThroughThePtyReadLoop_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<int>>("bursts");
    QTest::newRow("lone CR, small bursts") << textWith(11, 3000, "\r", 40) << QList<int>{1, 2, 3, 64, 500};
    QTest::newRow("CR LF, bursts past a read") << textWith(12, 3000, "\r\n", 30) << QList<int>{4095, 1, 4097};
    QTest::newRow("BEL and NUL, one burst") << textWith(13, 3000, QByteArrayView("\a\0\r\n", 4), 15)
                                            << QList<int>{3000};
    // Backspaces are left out: where the driver's reads cut the stream is
    // the device's affair, and a block's first two characters follow a rule
    // of their own.
}

// The far end writes each burst whole before the program runs its event
// loop, so the device port's read loop takes several of the driver's reads
// in one wake-up; the panes, the log and the record are the same as from
// one block.
void TestReceiveCuttings::sameThroughThePtyReadLoop()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<int>, bursts);
    QTemporaryDir dir;
    const QString wholePath = dir.filePath("whole.log");
    const QString ptyPath = dir.filePath("pty.log");
    Road whole(false, wholePath);
    whole.receive(stream);
    const Outcome expected = outcome(whole, wholePath);

    PtyPair pty;
    QVERIFY(pty.isValid());
    DevicePort port(pty.slavePath());
    QVERIFY(port.setInputLen(32767).ok());
    Road road(false, ptyPath);
    QByteArray taken;
    connect(&port, &SerialPort::commNotification, this, [&](int code) {
        if (code != SerialPort::EvReceive)
            return;
        const QByteArray block = port.input();
        taken += block;
        if (!block.isEmpty())
            road.receive(block);
    });
    const Result opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    qsizetype from = 0;
    for (int i = 0; from < stream.size(); ++i) {
        const QByteArray burst = stream.mid(from, bursts[i % bursts.size()]);
        // The pty takes a few kilobytes unread; a burst that size goes in whole.
        QCOMPARE(::write(pty.masterFd(), burst.constData(), size_t(burst.size())), ssize_t(burst.size()));
        from += burst.size();
        QTRY_COMPARE_WITH_TIMEOUT(taken.size(), from, 3000);
    }
    const Outcome got = outcome(road, ptyPath);
    QCOMPARE(taken, stream);
    QCOMPARE(got.log, stream);
    QCOMPARE(got.record, stream);
    QCOMPARE(got.right, expected.right);
    QCOMPARE(got.left, expected.left);
    QCOMPARE(got.rightShown, expected.rightShown);
    QCOMPARE(got.leftShown, expected.leftShown);
}

// A burst of mixed bytes (lone CRs, backspaces, BEL, NUL, CR LF) in small
// blocks, with the caret moved by hand in the middle: each pane's screen is
// painted at most once a frame on the fake clock, it keeps being painted
// through the burst, and the last paint shows the end of the text.
void TestReceiveCuttings::atMostOneScreenUpdateAFrame()
{
    QWidget window;   // outlives the panes it holds
    QTemporaryDir dir;
    Road road(false, dir.filePath("rx.log"));
    window.resize(800, 400);
    road.leftEdit.setParent(&window);
    road.rightEdit.setParent(&window);
    road.leftEdit.setGeometry(0, 0, 400, 400);
    road.rightEdit.setGeometry(400, 0, 400, 400);

    struct Paints : QObject {
        PaneEdit *pane = nullptr;
        FakeClock *clock = nullptr;
        QList<qint64> atNs;   // the fake time of each paint
        qint64 lastEnd = -1;  // the pane's end at the last paint
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                atNs << clock->nowNs();
                lastEnd = pane->pane().end();
            }
            return false;
        }
    } left, right;
    for (auto [paintsOf, editOf] : {std::pair{&left, &road.leftEdit}, std::pair{&right, &road.rightEdit}}) {
        // Named copies: a lambda may not capture a structured binding here.
        auto *paints = paintsOf;
        auto *edit = editOf;
        paints->pane = edit;
        paints->clock = &road.clock;
        FakeClock *clock = &road.clock;
        // The frame's paint happens at the moment the frame is shown.
        edit->setFrameTiming(clock, [clock, edit](qint64 deadlineNs) {
            clock->at((deadlineNs + 999999) / 1000000, [edit] {
                edit->frameDue();
                QCoreApplication::processEvents();
            });
        });
        edit->viewport()->installEventFilter(paints);
    }
    window.show();
    // Text enough for the scroll bars to stand, which resizes the views once.
    road.receiver.receive(textWith(20, 20000, "\r\n", 30));
    road.clock.advance(17);
    QCoreApplication::processEvents();
    left.atNs.clear();
    right.atNs.clear();

    const QByteArray burst = randomBytes(21, 200000);
    QRandomGenerator rng(22);
    const qint64 startNs = road.clock.nowNs();
    for (qsizetype from = 0; from < burst.size();) {
        const qsizetype n = 1 + rng.bounded(700);
        road.receiver.receive(burst.mid(from, n));
        from += n;
        if (from > burst.size() / 2 && from - n <= burst.size() / 2)
            road.rightEdit.setCaretPosition(0);
        road.clock.advanceNs(500000 + rng.bounded(1500000));
        QCoreApplication::processEvents();
    }
    const qint64 burstNs = road.clock.nowNs() - startNs;
    // The frame after the burst.
    road.clock.advance(17);
    QCoreApplication::processEvents();

    constexpr qint64 frameNs = 16000000;
    for (const Paints *p : {&left, &right}) {
        QVERIFY(!p->atNs.isEmpty());
        for (qsizetype i = 1; i < p->atNs.size(); ++i)
            QVERIFY2(p->atNs[i] - p->atNs[i - 1] >= frameNs,
                     qPrintable(QStringLiteral("paints %1 ns apart").arg(p->atNs[i] - p->atNs[i - 1])));
        // Painted through the burst: in all but a few of its frames.
        QVERIFY2(p->atNs.size() >= burstNs / frameNs / 2,
                 qPrintable(QStringLiteral("%1 paints in %2 frames").arg(p->atNs.size()).arg(burstNs / frameNs)));
        QCOMPARE(p->lastEnd, p->pane->pane().end());
    }
}

QTEST_MAIN(TestReceiveCuttings)
#include "tst_receivecuttings.moc"
