#include "readfile.h"
#include "display/hextokens.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "scriptedprompts.h"
#include "tinydisk.h"
#include "transfer/commlog.h"
#include "transfer/logstatedisplay.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct NoDisplay : LogStateDisplay {
    void showLogOpen(const QString &) override { ++opened; }
    void showNoLog() override { ++closed; }
    int opened = 0;
    int closed = 0;
};

// The two panes, the renderer, the log and the pipeline, as the main window
// joins them.
struct Receiver {
    PaneText left, right;
    TerminalOptions options;
    ScriptedPrompts prompts;
    NoDisplay display;
    PaneRenderer renderer{left, right, options};
    CommLog log{prompts};
    ReceivePipeline pipeline{renderer, log, prompts, options};

    Receiver()
    {
        log.setStateDisplay(&display);
    }
    void openLog(const QString &path)
    {
        prompts.files.append(path);
        log.openLog();
        QVERIFY(log.isLogOpen());
    }
};

// n bytes of every value but the ones given.
QByteArray randomBytes(quint32 seed, qsizetype n, QByteArrayView without = {})
{
    QRandomGenerator rng(seed);
    QByteArray bytes;
    bytes.reserve(n);
    while (bytes.size() < n) {
        const char c = char(rng.bounded(256));
        if (!without.contains(c))
            bytes += c;
    }
    return bytes;
}

// A pane in HEX holds whole tokens and the CR LF pairs that levelling adds.
bool wholeTokens(QByteArray pane)
{
    pane.replace("\r\n", "");
    const auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (pane.size() % 4 != 0)
        return false;
    for (qsizetype i = 0; i < pane.size(); i += 4) {
        if (pane[i] != '<' || !digit(pane[i + 1]) || !digit(pane[i + 2]) || pane[i + 3] != '>')
            return false;
    }
    return true;
}

} // namespace

class TestReceivePipeline : public QObject
{
    Q_OBJECT
private slots:
    void lineFeedOptions_data()
    {
        QTest::addColumn<bool>("deleteLf");
        QTest::addColumn<bool>("appendLf");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("neither") << false << false << QByteArray("A\r\nB") << QByteArray("A\r\nB");
        QTest::newRow("delete") << true << false << QByteArray("A\r\nB") << QByteArray("A\rB");
        QTest::newRow("delete, LF only") << true << false << QByteArray("\n\n") << QByteArray();
        QTest::newRow("append to lone CR") << false << true << QByteArray("A\rB") << QByteArray("A\r\nB");
        QTest::newRow("append to CR LF too") << false << true << QByteArray("A\r\nB") << QByteArray("A\r\n\nB");
        QTest::newRow("append, CR CR") << false << true << QByteArray("\r\r") << QByteArray("\r\n\r\n");
        QTest::newRow("both") << true << true << QByteArray("A\r\nB\n") << QByteArray("A\r\nB");
    }
    void lineFeedOptions()
    {
        QFETCH(bool, deleteLf);
        QFETCH(bool, appendLf);
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, result);
        QTemporaryDir dir;
        Receiver rx;
        rx.options.deleteLineFeeds = deleteLf;
        rx.options.appendLineFeeds = appendLf;
        rx.openLog(dir.filePath("rx.log"));
        rx.pipeline.showReceived(block);
        // The left pane, with fewer lines, takes the levelling pairs.
        QCOMPARE(rx.right.text(), result);
        QCOMPARE(readFile(dir.filePath("rx.log")), result);
        QVERIFY(rx.prompts.asked.size() == 1);   // the file dialog only
    }

    void cutBoundary_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        QTest::newRow("16000 is not cut") << 16000 << 16000;
        QTest::newRow("16001 keeps its last 11905") << 16001 << 11905;
        QTest::newRow("20000 keeps its last 15904") << 20000 << 15904;
    }
    void cutBoundary()
    {
        QFETCH(int, length);
        QFETCH(int, kept);
        QByteArray pane;
        for (int i = 0; i < length; ++i)
            pane.append(char('0' + i % 10));
        Receiver rx;
        rx.right.setText(pane);
        rx.pipeline.showReceived("X");
        QCOMPARE(rx.right.text(), pane.right(kept) + "X");
    }

    // However large the blocks, before each one the right pane is brought
    // down to 16000 characters, so afterwards it holds at most that and the
    // block's rendering (and the levelling pairs after it), and it ends with
    // that rendering.
    void rightPaneStaysWithinItsBound_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("blockSize");
        for (const bool hex : {false, true})
            for (const int size : {1, 7, 100, 4096, 16384, 65536})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 bytes").arg(hex ? "HEX" : "ASCII").arg(size)))
                    << hex << size;
    }
    void rightPaneStaysWithinItsBound()
    {
        QFETCH(bool, hex);
        QFETCH(int, blockSize);
        // No backspace and no CR, so a block shows as itself (or its tokens)
        // and the levelling pairs stand apart from it.
        const QByteArray stream = randomBytes(5, std::max(40000, 3 * blockSize), "\b\r");
        Receiver rx;
        rx.options.hexSelected = hex;
        for (qsizetype at = 0; at < stream.size(); at += blockSize) {
            const QByteArray block = stream.mid(at, blockSize);
            rx.pipeline.showReceived(block);
            const QByteArray shown = hex ? toHex(block) : block;
            QByteArrayView pane(rx.right.text());
            while (pane.endsWith("\r\n"))
                pane.chop(2);
            QVERIFY2(pane.size() <= 16000 + shown.size(), qPrintable(QString::number(pane.size())));
            QVERIFY(pane.endsWith(shown));
            if (hex && (blockSize >= 4096 || at + blockSize >= stream.size()))
                QVERIFY(wholeTokens(pane.toByteArray()));
        }
    }

    // A cut that would fall inside a token ends after it instead.
    void hexCutKeepsTokensWhole_data()
    {
        QTest::addColumn<QByteArray>("before");   // characters ahead of the tokens
        QTest::addColumn<int>("cut");
        QTest::newRow("tokens from the start") << QByteArray() << 4096;
        QTest::newRow("one character ahead") << QByteArray("x") << 4097;
        QTest::newRow("a levelling pair ahead") << QByteArray("\r\n") << 4098;
        QTest::newRow("three characters ahead") << QByteArray("\r\nx") << 4099;
    }
    void hexCutKeepsTokensWhole()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, cut);
        Receiver rx;
        rx.options.hexSelected = true;
        const QByteArray pane = before + toHex(randomBytes(9, 4100));
        rx.right.setText(pane);
        rx.pipeline.showReceived("A");
        QCOMPARE(rx.right.text(), pane.mid(cut) + "<41>");
    }

    // After a switch to HEX the right pane can be four times its bound: the
    // next block brings it down in steps of 4096, keeping tokens whole.
    void longHexPaneIsCutDownInSteps()
    {
        Receiver rx;
        rx.options.hexSelected = true;
        const QByteArray pane = "\r\n" + toHex(randomBytes(3, 16000));
        rx.right.setText(pane);
        rx.pipeline.showReceived("A");
        const QByteArray after = rx.right.text();
        QVERIFY(after.endsWith("<41>"));
        const qsizetype kept = after.size() - 4;
        QVERIFY2(kept <= 16000 && kept > 16000 - 4096 - 4, qPrintable(QString::number(kept)));
        QCOMPARE(pane.right(kept), after.chopped(4));
        QVERIFY(wholeTokens(after));
    }

    // The log holds the bytes received, in order, however the port happens
    // to split them into blocks and whatever the display mode.
    void logHoldsTheStreamHoweverSplit_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("blockSize");   // 0: sizes at random
        for (const bool hex : {false, true})
            for (const int size : {1, 3, 4096, 65536, 0})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(hex ? "HEX" : "ASCII")
                                             .arg(size ? QString::number(size) : QStringLiteral("random"))))
                    << hex << size;
    }
    void logHoldsTheStreamHoweverSplit()
    {
        QFETCH(bool, hex);
        QFETCH(int, blockSize);
        const QByteArray stream = randomBytes(17, 40000);
        QTemporaryDir dir;
        Receiver rx;
        rx.options.hexSelected = hex;
        rx.openLog(dir.filePath("rx.log"));
        QRandomGenerator rng(23);
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = blockSize ? blockSize : 1 + rng.bounded(9000);
            rx.pipeline.showReceived(stream.mid(at, n));
            at += n;
        }
        rx.log.closeLog();
        QCOMPARE(readFile(dir.filePath("rx.log")), stream);
    }

    void hexModeLogsTheBlockNotItsTokens()
    {
        QTemporaryDir dir;
        Receiver rx;
        rx.options.hexSelected = true;
        rx.options.appendLineFeeds = true;
        rx.openLog(dir.filePath("hex.log"));
        rx.pipeline.showReceived(QByteArray("A\r\b\0\xff", 5));
        QCOMPARE(rx.right.text(), QByteArray("<41><0D><0A><08><00><FF>"));
        QCOMPARE(readFile(dir.filePath("hex.log")), QByteArray("A\r\n\b\0\xff", 6));
    }

    void backspacesAreLoggedAsReceived()
    {
        QTemporaryDir dir;
        Receiver rx;
        rx.openLog(dir.filePath("bs.log"));
        rx.pipeline.showReceived("abc\bd");
        QCOMPARE(rx.right.text(), QByteArray("abd"));
        QCOMPARE(readFile(dir.filePath("bs.log")), QByteArray("abc\bd"));
    }

    void blockLeavingRightPaneEmptyIsNotAligned()
    {
        Receiver rx;
        rx.left.setText("HELLO\r\n");
        rx.pipeline.showReceived("\b");
        QVERIFY(rx.right.isEmpty());
        rx.pipeline.showReceived("x");
        QCOMPARE(rx.right.text(), QByteArray("x"));   // two lines each now
        QCOMPARE(rx.left.text(), QByteArray("HELLO\r\n"));
        rx.pipeline.showReceived("\r\nz");
        QCOMPARE(rx.left.text(), QByteArray("HELLO\r\n\r\n"));
    }

    // How the port happens to split a stream must not change the panes.
    void byteAtATimeMatchesBulk()
    {
        QRandomGenerator rng(7);
        QByteArray stream;
        while (stream.size() < 15000) {
            const int kind = rng.bounded(10);
            if (kind == 0)
                stream += "\r\n";
            else if (kind == 1)
                stream += '\r';
            else
                stream += char(rng.bounded(256));
        }
        stream.replace('\b', 'b');
        Receiver bulk, bytewise;
        for (Receiver *rx : {&bulk, &bytewise})
            rx->renderer.renderSent("ATI\r");
        bulk.pipeline.showReceived(stream);
        for (const char c : stream)
            bytewise.pipeline.showReceived(QByteArray(1, c));
        QCOMPARE(bytewise.right.text(), stream);
        QCOMPARE(bytewise.right.text(), bulk.right.text());
        QCOMPARE(bytewise.left.text(), bulk.left.text());
        QVERIFY(bulk.left.length() > 100);
    }

    void failedWriteCancelClosesTheLog()
    {
        Receiver rx;
        rx.openLog(QStringLiteral("/dev/full"));
        rx.prompts.answers = {Prompts::Answer::Retry, Prompts::Answer::Cancel, Prompts::Answer::Ok};
        rx.pipeline.showReceived("data");
        const auto boxes = rx.prompts.messages();
        QCOMPARE(boxes.size(), 3);
        for (const auto &box : boxes.first(2)) {
            QVERIFY(box.text.contains(QLatin1String("/dev/full")));
            QCOMPARE(box.icon, Prompts::Icon::Error);
            QCOMPARE(box.buttons, Prompts::Buttons::RetryCancel);
            QCOMPARE(box.title, QStringLiteral("Velmora II"));
        }
        // Cancel says what became of the log and of the bytes.
        QCOMPARE(boxes[2].text, QStringLiteral("The log file /dev/full was closed; 4 bytes received were not written to it."));
        QVERIFY(!rx.log.isLogOpen());
        QCOMPARE(rx.display.closed, 1);
        // Later blocks are shown and not logged.
        rx.pipeline.showReceived("more");
        QCOMPARE(rx.prompts.messages().size(), 3);
        QCOMPARE(rx.right.text(), QByteArray("datamore"));
    }

    // The box lets other handlers run; a log closed meanwhile is not written
    // again, and a log opened meanwhile is not the one Cancel closes.
    void logChangedWhileAsking_data()
    {
        QTest::addColumn<Prompts::Answer>("answer");
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed, then Retry") << Prompts::Answer::Retry << false;
        QTest::newRow("closed, then Cancel") << Prompts::Answer::Cancel << false;
        QTest::newRow("another opened, then Retry") << Prompts::Answer::Retry << true;
        QTest::newRow("another opened, then Cancel") << Prompts::Answer::Cancel << true;
    }
    void logChangedWhileAsking()
    {
        QFETCH(Prompts::Answer, answer);
        QFETCH(bool, reopen);
        QTemporaryDir dir;
        const QString other = dir.filePath("other.log");
        Receiver rx;
        rx.openLog(QStringLiteral("/dev/full"));
        // The close inside the question answers its own box first.
        rx.prompts.answers = {Prompts::Answer::Ok, answer};
        rx.prompts.onQuestion = [&](const ScriptedPrompts::Question &q) {
            if (q.kind != ScriptedPrompts::Question::Message || q.icon != Prompts::Icon::Error)
                return;
            rx.log.closeLog();
            if (reopen) {
                rx.prompts.files.append(other);
                rx.log.openLog();
            }
        };
        rx.pipeline.showReceived("abc");
        // The question, and the close that says the block was not written.
        const auto boxes = rx.prompts.messages();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].text, QStringLiteral("The log file /dev/full was closed; 3 bytes received were not written to it."));
        QCOMPARE(rx.log.isLogOpen(), reopen);
        if (reopen) {
            QCOMPARE(readFile(other), QByteArray());
            rx.prompts.onQuestion = nullptr;
            rx.pipeline.showReceived("def");
            QCOMPARE(readFile(other), QByteArray("def"));
        }
    }

    // The log on a disk that fills up: one question, however many blocks
    // arrive while it is open; the panes go on showing them; they wait in
    // order, within a memory bound, and Retry, once there is room again,
    // writes every one of them in the order they came.
    void fullDiskAsksOnceAndKeepsOrder_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("blockSize");
        QTest::newRow("1 MB in 4 KB blocks") << 256 << 4096;
        QTest::newRow("12 numbered blocks") << 12 << 2000;
    }
    void fullDiskAsksOnceAndKeepsOrder()
    {
        QFETCH(int, blocks);
        QFETCH(int, blockSize);
        TinyDisk disk(16);
        QVERIFY(disk.isValid());
        Receiver rx;
        // Where spilling works (the spill file is not under the test's file
        // size limit) the memory bound is small enough to spill.
        const qint64 memoryLimit = disk.isTmpfs() ? 64 * 1024 : 4 * 1024 * 1024;
        rx.log.setWaitingMemoryLimit(memoryLimit);
        const QString path = QDir(disk.path()).filePath(QStringLiteral("session.log"));
        rx.openLog(path);
        QByteArray all;
        QList<QByteArray> numbered;
        for (int b = 0; b < blocks; ++b) {
            QByteArray block = QByteArray::number(b).rightJustified(4, '0') + ':';
            while (block.size() < blockSize)
                block += char('a' + (block.size() + b) % 26);
            numbered.append(block);
            all += block;
        }
        int next = 0;
        qint64 mostInMemory = 0;
        rx.prompts.answers = {Prompts::Answer::Retry};
        rx.prompts.onQuestion = [&](const ScriptedPrompts::Question &q) {
            QCOMPARE(q.icon, Prompts::Icon::Error);
            QVERIFY2(q.text.contains(path), qPrintable(q.text));
            QVERIFY2(q.text.contains(QLatin1String("stays open")), qPrintable(q.text));
            // The rest arrive while the question is open.
            while (next < blocks) {
                rx.pipeline.showReceived(numbered[next++]);
                mostInMemory = qMax(mostInMemory, rx.log.waitingInMemory());
            }
            QVERIFY(rx.right.text().endsWith(numbered.last().right(100)));
            QVERIFY(disk.grow(4096));
        };
        while (next < blocks)
            rx.pipeline.showReceived(numbered[next++]);

        QCOMPARE(rx.prompts.messages().size(), 1);
        QVERIFY(rx.log.isLogOpen());
        QCOMPARE(rx.log.waitingBytes(), 0);
        QVERIFY2(mostInMemory <= memoryLimit + blockSize, qPrintable(QString::number(mostInMemory)));
        rx.log.closeLog();
        QCOMPARE(rx.prompts.messages().size(), 1);
        QVERIFY(readFile(path) == all);
    }

    // Cancel closes the log and says how many bytes it could not write: the
    // rest of the block that failed and every block that came after it.
    void cancelSaysWhatWasNotWritten()
    {
        TinyDisk disk(8);
        QVERIFY(disk.isValid());
        Receiver rx;
        const QString path = QDir(disk.path()).filePath(QStringLiteral("session.log"));
        rx.openLog(path);
        const QByteArray block(3000, 'x');
        rx.prompts.answers = {Prompts::Answer::Cancel, Prompts::Answer::Ok};
        rx.prompts.onQuestion = [&](const ScriptedPrompts::Question &q) {
            if (q.buttons == Prompts::Buttons::RetryCancel)
                rx.pipeline.showReceived("late");
        };
        for (int i = 0; i < 4; ++i)
            rx.pipeline.showReceived(block);

        const auto boxes = rx.prompts.messages();
        QCOMPARE(boxes.size(), 2);
        QVERIFY(!rx.log.isLogOpen());
        // The third block filled the disk; "late" came during the question,
        // the fourth block after Cancel, when no log was open any more.
        const qint64 written = QFileInfo(path).size();
        QVERIFY(written > 2 * block.size() && written < 3 * block.size());
        QCOMPARE(boxes[1].text, QStringLiteral("The log file %1 was closed; %2 bytes received were not written to it.")
                                    .arg(path).arg(3 * block.size() + 4 - written));
        QCOMPARE(boxes[1].icon, Prompts::Icon::Warning);
        // The panes showed everything.
        QCOMPARE(rx.right.length(), 4 * block.size() + 4);
    }
};

QTEST_GUILESS_MAIN(TestReceivePipeline)
#include "tst_receivepipeline.moc"
