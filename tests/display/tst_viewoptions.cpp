#include "display/displaymodeswitch.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "display/receivepipeline.h"
#include "fakeclock.h"
#include "scriptedprompts.h"
#include "serial/linesettings.h"
#include "transfer/commlog.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The two panes, the renderer and the pipeline, as the main window joins them.
struct Panes {
    PaneText left, right;
    TerminalOptions options;
    ScriptedPrompts prompts;
    PaneRenderer renderer{left, right, options};
    CommLog log{prompts};
    ReceivePipeline pipeline{renderer, log, prompts, options};
};

QByteArray randomBytes(quint32 seed, qsizetype n)
{
    QRandomGenerator rng(seed);
    QByteArray bytes;
    for (qsizetype i = 0; i < n; ++i)
        bytes += char(rng.bounded(256));
    return bytes;
}

// Blocks of 1 to 40 bytes.
QList<QByteArray> blocksOf(const QByteArray &bytes, quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<QByteArray> blocks;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = std::min<qsizetype>(1 + rng.bounded(40), bytes.size() - at);
        blocks.append(bytes.mid(at, n));
        at += n;
    }
    return blocks;
}

const TextColour red = TextColour::palette(1);

} // namespace

class TestViewOptions : public QObject
{
    Q_OBJECT
private slots:
    // With ANSI Colours off the panes are the same whether or not a clock
    // stamps the text: every byte, escape sequences too, shows as before.
    void offIsUnchanged_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("levelling");
        QTest::newRow("ascii") << false << true;
        QTest::newRow("ascii unlevelled") << false << false;
        QTest::newRow("hex") << true << true;
    }
    void offIsUnchanged()
    {
        QFETCH(bool, hex);
        QFETCH(bool, levelling);
        QByteArray stream = randomBytes(7, 30000);
        stream += "\x1b[31mred\x1b[0m\b\bx\r\n";
        Panes plain, stamped;
        FakeClock clock;
        stamped.renderer.setClock(&clock);
        for (Panes *p : {&plain, &stamped}) {
            p->options.hexSelected = hex;
            p->options.levelPanes = levelling;
        }
        const QList<QByteArray> blocks = blocksOf(stream, 3);
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (i % 50 == 0) {
                plain.renderer.renderSent("AT\r");
                stamped.renderer.renderSent("AT\r");
            }
            plain.pipeline.showReceived(blocks[i]);
            stamped.pipeline.showReceived(blocks[i]);
            clock.advance(1);
        }
        QCOMPARE(stamped.right.text(), plain.right.text());
        QCOMPARE(stamped.left.text(), plain.left.text());
        QCOMPARE(stamped.right.styles().size(), 0);
        QVERIFY(stamped.right.front() > 0);   // cut on the way
    }

    // Sequences are read, not shown, also cut between two reads.
    void ansiReadNotShown_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<int>("redFrom");
        QTest::addColumn<int>("redTo");
        QTest::newRow("sgr") << QByteArray("a\x1b[31mbc\x1b[0md") << QByteArray("abcd") << 1 << 3;
        QTest::newRow("bracketed paste") << QByteArray("\x1b[?2004h$ \x1b[?2004l") << QByteArray("$ ") << 0 << 0;
        QTest::newRow("osc title bel") << QByteArray("\x1b]0;user@host\x07$") << QByteArray("$") << 0 << 0;
        QTest::newRow("osc title st") << QByteArray("\x1b]2;t\x1b\\$") << QByteArray("$") << 0 << 0;
        QTest::newRow("256 colour") << QByteArray("x\x1b[38;5;1myz") << QByteArray("xyz") << 1 << 3;
    }
    void ansiReadNotShown()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, shown);
        QFETCH(int, redFrom);
        QFETCH(int, redTo);
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            Panes p;
            p.options.ansiColours = true;
            p.options.levelPanes = false;
            p.pipeline.showReceived(stream.left(cut));
            p.pipeline.showReceived(stream.mid(cut));
            QCOMPARE(p.right.text(), shown);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const bool isRed = i >= redFrom && i < redTo;
                QCOMPARE(p.right.styles().styleAt(p.right.front() + i).foreground == red, isRed);
            }
        }
    }

    // Sequences are read before the backspace rule, which keeps the colours
    // of what stays.
    void backspaceAfterSequences_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<int>("redFrom");
        QTest::addColumn<int>("redTo");
        QTest::newRow("inside") << QByteArray() << QByteArray("ab\x1b[31mcd\bef") << QByteArray("abcef") << 2 << 5;
        QTest::newRow("two") << QByteArray() << QByteArray("\x1b[31mabc\b\b\x1b[0mde") << QByteArray("ade") << 0 << 1;
        // After reading, the backspace is the block's first character: it
        // erases the pane's last one and the block is dropped.
        QTest::newRow("first after a sequence") << QByteArray("xy") << QByteArray("\x1b[31m\bz") << QByteArray("x") << 0 << 0;
        // As second character it drops the block.
        QTest::newRow("second after a sequence") << QByteArray("xy") << QByteArray("\x1b[1mq\x1b[31m\bz") << QByteArray("xy") << 0 << 0;
    }
    void backspaceAfterSequences()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, shown);
        QFETCH(int, redFrom);
        QFETCH(int, redTo);
        Panes p;
        p.options.ansiColours = true;
        p.options.levelPanes = false;
        if (!before.isEmpty())
            p.pipeline.showReceived(before);
        p.pipeline.showReceived(block);
        QCOMPARE(p.right.text(), shown);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const bool isRed = i >= redFrom && i < redTo;
            QCOMPARE(p.right.styles().styleAt(p.right.front() + i).foreground == red, isRed);
        }
    }

    void logKeepsRawBytes()
    {
        QTemporaryDir dir;
        Panes p;
        p.options.ansiColours = true;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        p.prompts.files.append(path);
        p.log.openLog();
        QVERIFY(p.log.isLogOpen());
        p.pipeline.showReceived("\x1b[1;32mok\x1b[0m\r\n");
        p.log.closeLog();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\x1b[1;32mok\x1b[0m\r\n"));
        QCOMPARE(p.right.text(), QByteArray("ok\r\n"));
    }

    // Switched off in the middle of a sequence, its bytes show as they are.
    void ansiOffShowsHeldBytes()
    {
        Panes p;
        p.options.levelPanes = false;
        p.options.ansiColours = true;
        p.pipeline.showReceived("a\x1b[3");
        QCOMPARE(p.right.text(), QByteArray("a"));
        p.options.ansiColours = false;
        p.pipeline.showReceived("1mb");
        QCOMPARE(p.right.text(), QByteArray("a\x1b[31mb"));
    }

    // Colours and times follow the right pane's cut at its start.
    void cutKeepsStylesAndTimes()
    {
        Panes p;
        FakeClock clock;
        p.renderer.setClock(&clock);
        const qint64 t0 = clock.nowUs();
        p.options.ansiColours = true;
        p.options.levelPanes = false;
        qint64 redAt = -1;
        for (int i = 0; i < 600; ++i) {
            clock.advance(10);
            if (i == 599)
                redAt = p.right.end() + 5;
            p.pipeline.showReceived("line \x1b[31m" + QByteArray::number(i).rightJustified(3, '0') +
                                    "\x1b[0m of forty characters or so....\r\n");
        }
        QVERIFY(p.right.front() > 0);
        QVERIFY(p.right.length() <= ReceivePipeline::cutAbove);
        QCOMPARE(p.right.text().right(40), QByteArray("line 599 of forty characters or so....\r\n"));
        QCOMPARE(p.right.styles().styleAt(redAt).foreground, red);
        QCOMPARE(p.right.styles().styleAt(redAt - 1).foreground, TextColour());
        QCOMPARE(p.right.styles().styleAt(redAt + 3).foreground, TextColour());
        // Bounded by the text, not the session.
        QVERIFY(p.right.styles().size() <= 2 * p.right.length() / 40 + 4);
        QCOMPARE(p.right.times().lineTime(redAt - 5, redAt + 35), std::optional<qint64>(t0 + 6000 * 1000));
        // Line k (40 characters each) came at (k + 1) * 10 ms.
        const qint64 at = p.right.front() + 1;
        QCOMPARE(p.right.times().timeAt(at), std::optional<qint64>(t0 + (at / 40 + 1) * 10 * 1000));
    }

    // Each block's characters have the block's time; sent text the time of
    // sending; the empty lines of levelling none.
    void blocksAreStamped()
    {
        Panes p;
        FakeClock clock;
        p.renderer.setClock(&clock);
        const qint64 t0 = clock.nowUs();
        clock.advanceNs(123);
        p.renderer.renderSent("AT\r");
        clock.advanceNs(2'250'876);   // t0 + 2250.999 us
        p.pipeline.showReceived("OK");
        clock.advance(100);
        p.pipeline.showReceived("\r\n");
        QCOMPARE(p.left.times().timeAt(p.left.front()), std::optional<qint64>(t0));
        QCOMPARE(p.left.times().timeAt(p.left.end() - 1), std::optional<qint64>(t0));
        QCOMPARE(p.right.times().timeAt(p.right.front()), std::optional<qint64>(t0 + 2250));
        QCOMPARE(p.right.times().timeAt(p.right.front() + 1), std::optional<qint64>(t0 + 2250));
        QCOMPARE(p.right.times().timeAt(p.right.front() + 2), std::optional<qint64>(t0 + 102'250));
        QCOMPARE(p.right.times().lineTime(p.right.front(), p.right.end()), std::optional<qint64>(t0 + 2250));
    }

    // Sent text given the time of its write shows that time, in either
    // form, not a later reading of the renderer's clock; text given none
    // reads the clock.
    void sentTextKeepsTheWriteTime_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::newRow("ASCII") << false;
        QTest::newRow("HEX") << true;
    }
    void sentTextKeepsTheWriteTime()
    {
        QFETCH(bool, hex);
        Panes p;
        p.options.hexSelected = hex;
        p.options.levelPanes = false;
        FakeClock clock;
        p.renderer.setClock(&clock);
        const qint64 writtenUs = clock.nowUs();
        clock.advanceNs(1500);
        p.renderer.renderSentAt("AT\r", writtenUs);
        const qint64 firstEnd = p.left.end();
        p.renderer.renderSentAt("ATZ\r", std::nullopt);
        QCOMPARE(p.left.times().lineTime(p.left.front(), firstEnd), std::optional<qint64>(writtenUs));
        QCOMPARE(p.left.times().timeAt(firstEnd - 1), std::optional<qint64>(writtenUs));
        QCOMPARE(p.left.times().timeAt(firstEnd), std::optional<qint64>(writtenUs + 1));
    }

    // The empty lines that level the panes have no time.
    void levellingLinesHaveNoTime()
    {
        Panes p;
        FakeClock clock;
        p.renderer.setClock(&clock);
        p.pipeline.showReceived(QByteArray(200, 'x'));
        QVERIFY(p.left.text().startsWith("\r\n"));
        QCOMPARE(p.left.times().timeAt(p.left.front()), std::nullopt);
        QCOMPARE(p.right.times().timeAt(p.right.front()), std::optional<qint64>(clock.nowUs()));
    }

    // A switch to HEX gives each token its character's colour and time, and
    // back to ASCII each character its token's.
    void modeSwitchCarriesColoursAndTimes()
    {
        Panes p;
        FakeClock clock;
        p.renderer.setClock(&clock);
        DisplayModeSwitch modes(p.renderer);
        p.options.ansiColours = true;
        const qint64 t0 = clock.nowUs();
        p.renderer.renderSent("AT\r");
        clock.advance(5);
        p.pipeline.showReceived("a\x1b[31mb\x1b[0mc");
        const QByteArray rightBefore = p.right.text();
        const qsizetype b = rightBefore.indexOf('b');
        p.options.hexSelected = true;
        modes.switchToHex();
        QCOMPARE(p.right.text().mid(4 * b, 4), QByteArray("<62>"));
        const qint64 token = p.right.front() + 4 * b;
        QCOMPARE(p.right.styles().styleAt(token).foreground, red);
        QCOMPARE(p.right.styles().styleAt(token + 3).foreground, red);
        QCOMPARE(p.right.styles().styleAt(token + 4).foreground, TextColour());
        QCOMPARE(p.right.styles().styleAt(token - 1).foreground, TextColour());
        QCOMPARE(p.right.times().timeAt(token), std::optional<qint64>(t0 + 5000));
        QCOMPARE(p.left.times().timeAt(p.left.front()), std::optional<qint64>(t0));
        p.options.hexSelected = false;
        modes.switchToAscii();
        QCOMPARE(p.right.text(), rightBefore);
        QCOMPARE(p.right.styles().styleAt(p.right.front() + b).foreground, red);
        QCOMPARE(p.right.styles().styleAt(p.right.front() + b + 1).foreground, TextColour());
        QCOMPARE(p.right.times().timeAt(p.right.front() + b), std::optional<qint64>(t0 + 5000));
        QCOMPARE(p.left.times().timeAt(p.left.front()), std::optional<qint64>(t0));
    }

    // In HEX, a read after a quiet of the gap starts a row of its own.
    void hexFramesSplitAtGap_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("quietUs");
        QTest::addColumn<bool>("split");
        // 9600 8N1: a character is 10 bits, 1041.67 us; 3.5 of them 3645.8 us.
        QTest::newRow("9600 quiet 3.7 ms") << QStringLiteral("9600,n,8,1") << qint64(3700) << true;
        QTest::newRow("9600 quiet 3.5 ms") << QStringLiteral("9600,n,8,1") << qint64(3500) << false;
        // 115200 8N1: 86.8 us a character, 3.5 of them 303.8 us.
        QTest::newRow("115200 quiet 320 us") << QStringLiteral("115200,n,8,1") << qint64(320) << true;
        QTest::newRow("115200 quiet 290 us") << QStringLiteral("115200,n,8,1") << qint64(290) << false;
    }
    void hexFramesSplitAtGap()
    {
        QFETCH(QString, line);
        QFETCH(qint64, quietUs);
        QFETCH(bool, split);
        Panes p;
        FakeClock clock;
        p.renderer.setClock(&clock);
        p.options.hexSelected = true;
        p.options.levelPanes = false;
        p.pipeline.frames().setGap(HexFrameSplitter::Gap::Chars3_5);
        p.pipeline.frames().setLine(*LineSettings::parse(line));
        const QByteArray frame("\x01\x03\x00\x00\x00\x01", 6);
        p.pipeline.showReceived(frame);
        // The next frame's bytes took their time on the line before the read.
        clock.advanceNs(quietUs * 1000 + 6 * p.pipeline.frames().characterNs());
        p.pipeline.showReceived(frame);
        const QByteArray tokens("<01><03><00><00><00><01>");
        QCOMPARE(p.right.text(), split ? tokens + "\r\n" + tokens : tokens + tokens);
    }

    // With frames off a HEX pane is one run of tokens however quiet the line.
    void hexFramesOff()
    {
        Panes p;
        FakeClock clock;
        p.renderer.setClock(&clock);
        p.options.hexSelected = true;
        p.options.levelPanes = false;
        p.pipeline.showReceived("A");
        clock.advance(1000);
        p.pipeline.showReceived("B");
        QCOMPARE(p.right.text(), QByteArray("<41><42>"));
    }
};

QTEST_GUILESS_MAIN(TestViewOptions)
#include "tst_viewoptions.moc"
