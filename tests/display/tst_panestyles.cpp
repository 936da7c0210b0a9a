/*
 * Tests PaneStyles, which keeps colour runs at absolute pane positions beside a PaneText as text
 * is received through AnsiReader, cut at its front, shortened at its end, edited in the middle and
 * switched to HEX tokens and back. The helpers make the same calls as the program: receive appends
 * the shown text and then its styles at the old end, and toHex and toAscii clear the pane and move
 * the styles from the old front to the new one. describePane turns the runs into style tags
 * followed by bytes, so one string comparison checks text and colours together. The last test
 * drives PositionRuns<int> directly with random operations and compares it with NaiveRuns, which
 * keeps one value per position.
 */
#include "display/ansireader.h"
#include "display/hextokens.h"
#include "display/panestyles.h"
#include "display/panetext.h"
#include "display/positionruns.h"
#include "styledescription.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The pane's text as it shows in its colours.
QString describePane(const PaneText &pane, const PaneStyles &styles)
{
    QString out;
    // Runs come back at absolute positions covering front to end; a run of length zero or less is
    // returned as text, so the comparison fails with a readable message.
    for (const StyleRun &run : styles.runsIn(pane.front(), pane.end())) {
        if (run.length <= 0)
            return QStringLiteral("empty run at %1").arg(run.offset);
        // Run offsets are absolute, so the pane's front is subtracted to index into its text.
        out += describeStyle(run.style) + describeBytes(QByteArrayView(pane.text()).sliced(run.offset - pane.front(), run.length));
    }
    return out;
}

// Appends what received bytes show, with their colours.
void receive(PaneText &pane, PaneStyles &styles, AnsiReader &reader, QByteArrayView bytes)
{
    const StyledText shown = reader.read(bytes);
    // The end is taken before the append, so the new styles start where the new text lands.
    const qint64 at = pane.end();
    pane.append(shown.text);
    styles.append(at, shown);
}

// The display switches to HEX and back, as the mode switch converts a pane.
void toHex(PaneText &pane, PaneStyles &styles)
{
    const qint64 oldFront = pane.front();
    const QByteArray old = pane.text();
    pane.clear();
    // Front is read again after clearing because the new text starts at the position the pane
    // gives it then, and the styles are moved to that position.
    const qint64 newFront = pane.front();
    pane.append(::toHex(old));
    styles.toHexForm(oldFront, newFront);
}

void toAscii(PaneText &pane, PaneStyles &styles)
{
    const qint64 oldFront = pane.front();
    const QByteArray old = pane.text();
    pane.clear();
    const qint64 newFront = pane.front();
    pane.append(tokensToText(old));
    // fromHexForm is given the old HEX text so it can map each token back to one character; text
    // added in HEX gets the default style.
    styles.fromHexForm(old, oldFront, newFront);
}

// A character-by-character model of PositionRuns: the value of every
// position from front on.
struct NaiveRuns
{
    // First position that has a value; positions before it have been cut.
    qint64 front = 0;
    QList<int> values;
    qint64 end() const { return front + values.size(); }
    // Outside front to end the value is 0, the same default PositionRuns<int>(0) gives.
    int at(qint64 pos) const { return pos >= front && pos < end() ? values[pos - front] : 0; }
};

} // namespace

class TestPaneStyles : public QObject
{
    Q_OBJECT
private slots:
    void coloursStayWithTheirText()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        receive(pane, styles, reader, "$ ls\r\n\x1b[01;34mbin\x1b[0m  a.txt\r\n");
        // Levelling adds empty lines in the pane's own colours.
        pane.append("\r\n\r\n");
        receive(pane, styles, reader, "\x1b[31mer");
        receive(pane, styles, reader, "ror\x1b[0m!");
        QCOMPARE(describePane(pane, styles),
                 QStringLiteral("{}$ ls\\x0d\\x0a{fg4 b}bin{}  a.txt\\x0d\\x0a\\x0d\\x0a\\x0d\\x0a{fg1}error{}!"));
        // "$ ls\r\n" fills positions 0 to 5 and the escape codes show nothing, so position 7 is
        // the "i" of "bin", in palette colour 4.
        QCOMPARE(styles.styleAt(pane.front() + 7).foreground, TextColour::palette(4));
    }

    // The right pane is cut at its start as it grows: what is left keeps its
    // colours, a stretch cut in its middle included.
    void cutAtTheStart()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        receive(pane, styles, reader, "ab\x1b[32mcdef\x1b[0mgh");
        // Cutting 4 from "abcdefgh" leaves "efgh", which splits the green run "cdef" in the
        // middle.
        pane.cutFront(4);
        styles.follow(pane.front(), pane.end());
        QCOMPARE(describePane(pane, styles), QStringLiteral("{fg2}ef{}gh"));
        pane.cutFront(2);
        styles.follow(pane.front(), pane.end());
        QCOMPARE(describePane(pane, styles), QStringLiteral("{}gh"));
        // Once only default-coloured text is left, no run is kept.
        QCOMPARE(styles.size(), 0);
    }

    // A backspace that erases the pane's last character takes its colour
    // with it; text that comes after has its own.
    void shortenedEnd()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        receive(pane, styles, reader, "a\x1b[33mbc");
        // Dropping "c" ends the yellow run at "b"; the "\r\n" appended afterwards takes the
        // default style, not yellow.
        pane.removeLast();
        styles.follow(pane.front(), pane.end());
        QCOMPARE(describePane(pane, styles), QStringLiteral("{}a{fg3}b"));
        pane.append("\r\n");
        QCOMPARE(describePane(pane, styles), QStringLiteral("{}a{fg3}b{}\\x0d\\x0a"));
        pane.clear();
        styles.follow(pane.front(), pane.end());
        QCOMPARE(styles.size(), 0);
        pane.append("x");
        QCOMPARE(describePane(pane, styles), QStringLiteral("{}x"));
    }

    void userEditInTheMiddle()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        receive(pane, styles, reader, "\x1b[35mabcd\x1b[0mef");
        // Replaces the 3 characters "cde" at offset 2 with "XY", leaving "abXYf"; styles.edit
        // takes the position, the count removed and the count inserted.
        pane.applyUserEdit(2, 3, "XY");
        styles.edit(pane.front() + 2, 3, 2);
        QCOMPARE(describePane(pane, styles), QStringLiteral("{fg5}ab{}XYf"));
        pane.applyUserEdit(1, 0, "-");
        styles.edit(pane.front() + 1, 0, 1);
        // One inserted character splits the magenta run in two, and the insertion takes the
        // default style.
        QCOMPARE(describePane(pane, styles), QStringLiteral("{fg5}a{}-{fg5}b{}XYf"));
    }

    // A switch to HEX gives each token its character's colours; back in
    // ASCII each character has them again, and what was added in HEX has
    // none.
    void switchToHexAndBack()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        receive(pane, styles, reader, "A\x1b[31mB\x1b[0m\r\n");
        toHex(pane, styles);
        // Each byte becomes a 4-character token like "<41>", and every token keeps its byte's
        // colour.
        QCOMPARE(describePane(pane, styles), QStringLiteral("{}<41>{fg1}<42>{}<0D><0A>"));
        pane.append("\r\n<43>");
        toAscii(pane, styles);
        QCOMPARE(describePane(pane, styles), QStringLiteral("{}A{fg1}B{}\\x0d\\x0a\\x0d\\x0aC"));
    }

    void runsInAStretch()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        receive(pane, styles, reader, "ab\x1b[1mcd\x1b[0mef");
        const qint64 f = pane.front();
        // Over "abcdef" with "cd" bold, the stretch from 1 to 5 covers b, cd and e, and the runs
        // are clipped to its edges.
        const QList<StyleRun> runs = styles.runsIn(f + 1, f + 5);
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0].offset, f + 1);
        QCOMPARE(runs[0].length, 1);
        QVERIFY(runs[1].style.bold);
        QCOMPARE(runs[1].length, 2);
        QCOMPARE(runs[2].offset, f + 4);
        QCOMPARE(runs[2].length, 1);
        // An empty stretch gives no runs.
        QVERIFY(styles.runsIn(f + 3, f + 3).isEmpty());
    }

    // A long session through the right pane's cut: the colours kept never
    // outnumber the characters.
    void boundedOverALongSession()
    {
        PaneText pane;
        PaneStyles styles;
        AnsiReader reader;
        for (int i = 0; i < 20000; ++i) {
            // The pane is cut from its front when it grows past 16000, so positions keep rising
            // while the length stays bounded.
            if (pane.length() > 16000) {
                pane.cutFront(4096);
                styles.follow(pane.front(), pane.end());
            }
            // Each iteration sets colour i % 8 and then shows two characters, "xy".
            receive(pane, styles, reader, QByteArray("\x1b[3") + char('0' + i % 8) + "mxy");
            QVERIFY(styles.size() <= pane.length() + 1);
        }
        QVERIFY(styles.size() > 1000);
        QCOMPARE(styles.styleAt(pane.end() - 1).foreground, TextColour::palette(19999 % 8));
        // Counting from position 0, each iteration adds two characters, so the character at
        // position p came from iteration p / 2 and has its colour.
        QCOMPARE(styles.styleAt(pane.front()).foreground, TextColour::palette(int((pane.front() / 2) % 8)));
    }

    // Every operation, in random order, against a model that keeps a value
    // for every character.
    void matchesACharacterModel()
    {
        // A fixed seed keeps every round reproducible.
        QRandomGenerator random(24);
        for (int round = 0; round < 200; ++round) {
            PositionRuns<int> runs(0);
            NaiveRuns model;
            // A front of 1000 checks that positions are used as absolute values rather than
            // counted from zero.
            model.front = 1000;
            runs.follow(model.front, model.end());
            for (int op = 0; op < 60; ++op) {
                const int kind = random.bounded(7);
                const int value = random.bounded(3);
                const qint64 n = random.bounded(1, 6);
                // For kinds 0 and 1, value 0 makes no set call; the model records 0 because unset
                // positions read as the default.
                if (kind <= 1) {
                    // Appended with a value, or without (value 0).
                    if (value != 0)
                        runs.set(model.end(), model.end() + n, value);
                    for (qint64 i = 0; i < n; ++i)
                        model.values.append(value);
                } else if (kind == 2) {
                    // The cut is clamped to the text's length, so an empty text stays empty.
                    const qint64 cut = std::min<qint64>(n, model.values.size());
                    model.values.remove(0, cut);
                    model.front += cut;
                    runs.follow(model.front, model.end());
                } else if (kind == 3) {
                    const qint64 cut = std::min<qint64>(n, model.values.size());
                    model.values.resize(model.values.size() - cut);
                    runs.follow(model.front, model.end());
                } else if (kind == 4 && !model.values.isEmpty()) {
                    const qint64 pos = random.bounded(qint64(model.values.size()));
                    // At most 2 characters are removed, never reaching past the end; inserted
                    // characters take the operation's value.
                    const qint64 removed = std::min<qint64>(random.bounded(3), model.values.size() - pos);
                    const qint64 inserted = random.bounded(3);
                    model.values.remove(pos, removed);
                    for (qint64 i = 0; i < inserted; ++i)
                        model.values.insert(pos, value);
                    runs.edit(model.front + pos, removed, inserted, value);
                } else if (kind == 5 && !model.values.isEmpty()) {
                    // Set a stretch in the middle.
                    const qint64 from = random.bounded(qint64(model.values.size()));
                    const qint64 to = std::min<qint64>(from + n, model.values.size());
                    for (qint64 i = from; i < to; ++i)
                        model.values[i] = value;
                    runs.set(model.front + from, model.front + to, value);
                } else if (kind == 6) {
                    // To HEX and back; the text starts anew after each.
                    const QByteArray text(model.values.size(), 'x');
                    // The HEX text starts at the old end, as a cleared pane continues its
                    // positions.
                    const qint64 hexFront = model.end();
                    runs.toHexForm(model.front, hexFront);
                    QList<int> hex;
                    // Each character's value must cover all 4 positions of its token.
                    for (const int v : model.values)
                        hex << v << v << v << v;
                    for (qint64 i = 0; i < hex.size(); ++i)
                        QCOMPARE(runs.valueAt(hexFront + i), hex[i]);
                    const qint64 asciiFront = hexFront + hex.size();
                    runs.fromHexForm(toHexForm(text), hexFront, asciiFront);
                    // Back in ASCII each position has its character's value again, now starting at
                    // asciiFront.
                    model.front = asciiFront;
                }
                // The check runs 3 past the end, where every value must be the default 0.
                for (qint64 p = model.front - 2; p < model.end() + 3; ++p) {
                    if (p < model.front)
                        continue;
                    if (runs.valueAt(p) != model.at(p))
                        QFAIL(qPrintable(QStringLiteral("round %1 op %2 kind %3: at %4 %5, expected %6")
                                             .arg(round).arg(op).arg(kind).arg(p - model.front)
                                             .arg(runs.valueAt(p)).arg(model.at(p))));
                }
                // No change that changes nothing, none outside the text
                // but the one that ends it.
                const auto &changes = runs.changes();
                for (std::size_t i = 0; i < changes.size(); ++i) {
                    QVERIFY(changes[i].pos >= model.front && changes[i].pos <= model.end());
                    // The first change must differ from the default 0 and each later one from the
                    // one before, so no change leaves a value as it was.
                    QVERIFY(changes[i].value != (i == 0 ? 0 : changes[i - 1].value));
                }
                // Runs never outnumber the positions by more than the one change that ends the
                // text.
                QVERIFY(runs.size() <= model.values.size() + 1);
            }
        }
    }

private:
    // Gives the HEX token text that fromHexForm reads back, using the same free toHex the pane
    // helpers use.
    static QByteArray toHexForm(const QByteArray &text) { return ::toHex(text); }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestPaneStyles)
#include "tst_panestyles.moc"
