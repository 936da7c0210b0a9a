/*
 * Checks how AnsiReader turns received bytes into StyledText and how ReceivedTextReader picks a
 * reading from the HEX, ANSI and UTF-8 options. AnsiReader applies SGR sequences as colours and
 * attributes and drops every other escape sequence. Most cases are table rows compared through
 * describe(), so a wrong style or byte shows as a readable string difference. Each table is
 * checked on the whole stream and again with the stream cut at every byte, because both readers
 * hold an unfinished sequence or character between reads and must show the same either way.
 * finish(), reset() and option changes are checked for what they do with bytes still held.
 */
#include "display/ansireader.h"
#include "display/receivedtextreader.h"
#include "styledescription.h"

#include <QtTest>

namespace {

// A fresh reader and one call, with no finish(), so anything still held when the bytes run out is
// not shown.
StyledText readWhole(QByteArrayView bytes)
{
    AnsiReader reader;
    return reader.read(bytes);
}

} // namespace

class TestAnsiReader : public QObject
{
    Q_OBJECT
private slots:
    // What a stream shows, and in which styles.
    void shownText_data()
    {
        // The expected result is in describe() form: "{}" for the pane's own colours, \xNN for
        // control and high bytes.
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain text") << QByteArray("hello\r\n") << "{}hello\\x0d\\x0a";
        // Controls other than ESC and every byte from 0x7F up pass unchanged; this reader does no
        // character decoding.
        QTest::newRow("every other byte passes") << QByteArray("\x00\x07\x08\x7f\x80\xe9\xff", 7)
                                                 << "{}\\x00\\x07\\x08\\x7f\\x80\\xe9\\xff";

        // SGR in every form.
        QTest::newRow("colour") << QByteArray("a\x1b[31mb") << "{}a{fg1}b";
        // 30–37 and 40–47 give palette entries 0–7, and a background change keeps the foreground,
        // so attributes build up until something resets them.
        QTest::newRow("eight colours") << QByteArray("\x1b[30m0\x1b[37m7\x1b[40m.\x1b[47m.")
                                       << "{fg0}0{fg7}7{fg7 bg0}.{fg7 bg7}.";
        // 90–97 and 100–107 give entries 8–15: 91 is fg9, 104 is bg12, and 97;100 is fg15 bg8.
        QTest::newRow("bright colours") << QByteArray("\x1b[91mA\x1b[104mB\x1b[97;100mC")
                                        << "{fg9}A{fg9 bg12}B{fg15 bg8}C";
        // 22 clears only bold and 24 clears only underline.
        QTest::newRow("bold and underline") << QByteArray("\x1b[1mA\x1b[4mB\x1b[22mC\x1b[24mD")
                                            << "{b}A{b u}B{u}C{}D";
        // A colon sub-parameter picks the underline style: any non-zero style such as 4:3
        // underlines, 4:0 clears it.
        QTest::newRow("underline styles") << QByteArray("\x1b[4:3mA\x1b[4:0mB") << "{u}A{}B";
        QTest::newRow("reset by 0") << QByteArray("\x1b[1;31;42mX\x1b[0mY") << "{fg1 bg2 b}X{}Y";
        // An empty parameter list counts as 0 and clears everything.
        QTest::newRow("reset by nothing") << QByteArray("\x1b[1;31mX\x1b[mY") << "{fg1 b}X{}Y";
        // The empty first parameter counts as 0, so the red is reset before bold is set.
        QTest::newRow("omitted value resets") << QByteArray("\x1b[31mX\x1b[;1mY") << "{fg1}X{b}Y";
        // 39 and 49 each restore one of the pane's colours and leave the other as it was.
        QTest::newRow("default colours") << QByteArray("\x1b[31;42mA\x1b[39mB\x1b[49mC")
                                         << "{fg1 bg2}A{bg2}B{}C";
        QTest::newRow("256 colours") << QByteArray("\x1b[38;5;208mA\x1b[48;5;22mB") << "{fg208}A{fg208 bg22}B";
        QTest::newRow("256 colours, colons") << QByteArray("\x1b[38:5:208mA\x1b[48:5:0mB") << "{fg208}A{fg208 bg0}B";
        QTest::newRow("24-bit") << QByteArray("\x1b[38;2;255;128;0mA\x1b[48;2;1;2;3mB")
                                << "{fg#ff8000}A{fg#ff8000 bg#010203}B";
        QTest::newRow("24-bit, colons with colour space") << QByteArray("\x1b[38:2::10:20:30mA") << "{fg#0a141e}A";
        QTest::newRow("24-bit, colons without colour space") << QByteArray("\x1b[38:2:10:20:30mA") << "{fg#0a141e}A";
        // An extended colour takes only its own parameters, so the 1 and 4 after 38;5;1 still set
        // bold and underline.
        QTest::newRow("attributes after an extended colour") << QByteArray("\x1b[38;5;1;1;4mA") << "{fg1 b u}A";
        // An extended colour that cannot be used leaves the colour as it was, the default here.
        QTest::newRow("palette entry out of range") << QByteArray("\x1b[38;5;256mA") << "{}A";
        QTest::newRow("24-bit component out of range") << QByteArray("\x1b[38;2;1;2;300mA") << "{}A";
        QTest::newRow("24-bit cut short") << QByteArray("\x1b[38;2;1;2mA") << "{}A";
        // The underline colour takes its own 5;9 without changing the style, so the 1 after it
        // still sets bold.
        QTest::newRow("underline colour has no effect") << QByteArray("\x1b[58;5;9;1mA") << "{b}A";
        // Parameters that match no field of the style are ignored.
        QTest::newRow("other attributes have no effect") << QByteArray("\x1b[3;5;7;9mA") << "{}A";
        // A private marker drops the whole sequence, and "A" and "B" join into one default run.
        QTest::newRow("private SGR changes nothing") << QByteArray("\x1b[?1mA\x1b[>4;2mB") << "{}AB";
        // Output of the kind ls prints: resets between coloured names bring back the pane's
        // colours.
        QTest::newRow("ls --color") << QByteArray("\x1b[0m\x1b[01;34mbin\x1b[0m  \x1b[01;32mrun.sh\x1b[0m  a.txt\r\n")
                                    << "{fg4 b}bin{}  {fg2 b}run.sh{}  a.txt\\x0d\\x0a";

        // Every other sequence is dropped.
        QTest::newRow("cursor moves and erasing") << QByteArray("ab\x1b[2J\x1b[H\x1b[10;5H\x1b[K\x1b[1Acd") << "{}abcd";
        // ?2004h and ?2004l are dropped; '@', ':' and '~' in the text are ordinary characters.
        QTest::newRow("bracketed paste") << QByteArray("\x1b[?2004hpi@box:~$ ls\r\n\x1b[?2004l\r")
                                         << "{}pi@box:~$ ls\\x0d\\x0a\\x0d";
        // A CSI with an intermediate byte (space or '!') before its final byte is dropped whole.
        QTest::newRow("CSI with an intermediate") << QByteArray("\x1b[2 qA\x1b[!pB") << "{}AB";
        // A parameter byte after an intermediate is still swallowed up to the final 'p'.
        QTest::newRow("parameter after an intermediate") << QByteArray("\x1b[1$2pA") << "{}A";
        QTest::newRow("OSC title ended by BEL") << QByteArray("\x1b]0;pi@box: ~\x07$ ") << "{}$ ";
        QTest::newRow("OSC title ended by ST") << QByteArray("\x1b]2;title\x1b\\X") << "{}X";
        // Inside an OSC, high bytes and CR LF do not break it off, unlike in a CSI.
        QTest::newRow("OSC with UTF-8 and controls") << QByteArray("\x1b]0;\xc3\xa9\r\n\x07X") << "{}X";
        QTest::newRow("DCS") << QByteArray("\x1bPq#0;2;0;0;0\x1b\\A") << "{}A";
        // A DCS ends only at ESC backslash; the BEL is part of its data.
        QTest::newRow("BEL does not end a DCS") << QByteArray("\x1bPab\x07" "cd\x1b\\A") << "{}A";
        // ESC X, ESC ^ and ESC _ open strings that end at ESC backslash, like a DCS.
        QTest::newRow("SOS PM APC") << QByteArray("\x1bXs\x1b\\\x1b^p\x1b\\\x1b_a\x1b\\A") << "{}A";
        QTest::newRow("two-character sequences") << QByteArray("\x1b" "7\x1b" "8\x1b=\x1b>\x1b" "c\x1bMA") << "{}A";
        // Bytes such as '(' ')' '#' and space between ESC and the final byte belong to the
        // sequence.
        QTest::newRow("with intermediates") << QByteArray("\x1b(B\x1b)0\x1b#8\x1b %GA") << "{}A";
        // A dropped sequence leaves the current style alone, so "B" stays green.
        QTest::newRow("colour stays over dropped ones") << QByteArray("\x1b[32mA\x1b[KB") << "{fg2}AB";

        // Not sequences: shown as received.
        QTest::newRow("lone ESC before a control") << QByteArray("a\x1b\r\nb") << "{}a\\x1b\\x0d\\x0ab";
        QTest::newRow("lone ESC before a high byte") << QByteArray("\x1b\xc3\xa9") << "{}\\x1b\\xc3\\xa9";
        // The second ESC starts a new sequence, so the first shows as a byte and the second turns
        // the text red.
        QTest::newRow("ESC ESC: the first shows") << QByteArray("\x1b\x1b[31mX") << "{}\\x1b{fg1}X";
        // A control inside a CSI shows everything held so far as text, the control included.
        QTest::newRow("CSI broken off by a control") << QByteArray("\x1b[31\nX") << "{}\\x1b[31\\x0aX";
        // An ESC inside a CSI shows the partial sequence as text and starts a new one, which sets
        // bold.
        QTest::newRow("CSI broken off by ESC") << QByteArray("\x1b[3\x1b[1mX") << "{}\\x1b[3{b}X";
        // An ESC not followed by a backslash breaks off an OSC the same way.
        QTest::newRow("string broken off by ESC") << QByteArray("\x1b]0;ti\x1b[31mX") << "{}\\x1b]0;ti{fg1}X";
        QTest::newRow("sequence with intermediate broken") << QByteArray("\x1b(\rX") << "{}\\x1b(\\x0dX";
        // ESC ] 0 ; plus 5000 bytes is too long to swallow, so all of it shows as received, BEL
        // included.
        QTest::newRow("string too long shows") << (QByteArray("\x1b]0;") + QByteArray(5000, 'a') + "\x07")
                                               << "{}\\x1b]0;" + QString(5000, QLatin1Char('a')) + "\\x07";
        // ESC ] 0 ; plus 4092 bytes makes 4096 before the BEL, which is still dropped as a
        // sequence.
        QTest::newRow("string just short enough") << (QByteArray("\x1b]0;") + QByteArray(4092, 'a') + "\x07X")
                                                  << "{}X";
    }
    void shownText()
    {
        QFETCH(QByteArray, received);
        QFETCH(QString, shown);
        QCOMPARE(describe(readWhole(received)), shown);
    }

    // A stream cut between two reads at every byte, and read a byte at a
    // time, shows the same as read at once.
    void chunkingDoesNotMatter_data() { shownText_data(); }
    void chunkingDoesNotMatter()
    {
        QFETCH(QByteArray, received);
        const QString whole = describe(readWhole(received));
        // Cut 0 and cut size() give an empty read on one side, which must add nothing.
        for (qsizetype cut = 0; cut <= received.size(); ++cut) {
            // A long stream: every cut near its ends, a sample in between.
            if (cut > 64 && cut < received.size() - 64 && cut % 61 != 0)
                continue;
            // A fresh reader for each cut, so no state carries from one cut to the next.
            AnsiReader reader;
            StyledText shown;
            // This read appends to shown, and describe() fails on alike neighbouring runs, so the
            // second read must extend the last run rather than start a new one.
            reader.read(QByteArrayView(received).first(cut), shown);
            reader.read(QByteArrayView(received).sliced(cut), shown);
            QVERIFY2(describe(shown) == whole, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        // One byte at a time spreads every sequence over many reads.
        AnsiReader reader;
        StyledText shown;
        for (const char c : received)
            reader.read(QByteArrayView(&c, 1), shown);
        QCOMPARE(describe(shown), whole);
    }

    void unfinishedSequenceWaits()
    {
        AnsiReader reader;
        // pending() counts the held bytes: "a" shows at once and ESC [ 3 is held, 3 bytes, until
        // "1m" completes it.
        QCOMPARE(describe(reader.read("a\x1b[3")), QStringLiteral("{}a"));
        QCOMPARE(reader.pending(), 3);
        QCOMPARE(describe(reader.read("1mb")), QStringLiteral("{fg1}b"));
        QCOMPARE(reader.pending(), 0);
        // A style change at the end of a read colours the next read's text.
        QCOMPARE(describe(reader.read("\x1b[1m")), QStringLiteral(""));
        QCOMPARE(describe(reader.read("c")), QStringLiteral("{fg1 b}c"));
    }

    void finishShowsALoneEsc_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("finished");
        // finish() shows only a lone ESC; an ESC that has begun a CSI or OSC is dropped with the
        // bytes after it.
        QTest::newRow("lone ESC") << QByteArray("a\x1b") << "{}\\x1b";
        QTest::newRow("unfinished CSI is dropped") << QByteArray("a\x1b[3") << "";
        QTest::newRow("unfinished OSC is dropped") << QByteArray("\x1b]0;t") << "";
        QTest::newRow("nothing waiting") << QByteArray("a") << "";
    }
    void finishShowsALoneEsc()
    {
        QFETCH(QByteArray, received);
        QFETCH(QString, finished);
        AnsiReader reader;
        // The result is thrown away: "a" was already shown here, so rest holds only what finish()
        // releases.
        reader.read(received);
        StyledText rest;
        reader.finish(rest);
        QCOMPARE(describe(rest), finished);
        QCOMPARE(reader.pending(), 0);
        // After finish() the reader starts clean, with no held bytes and the pane's own colours.
        QCOMPARE(describe(reader.read("z")), QStringLiteral("{}z"));
    }

    void resetForgetsStyleAndSequence()
    {
        AnsiReader reader;
        reader.read("\x1b[31m\x1b[4");
        // takePending() returns the held bytes, and the red set before them stays in force.
        QCOMPARE(reader.takePending(), QByteArray("\x1b[4"));
        QCOMPARE(reader.style().foreground, TextColour::palette(1));
        reader.read("\x1b[1");
        // reset() drops both the held ESC [ 1 and the red, so "mx" is plain text instead of
        // completing a sequence.
        reader.reset();
        QCOMPARE(reader.pending(), 0);
        QCOMPARE(describe(reader.read("mx")), QStringLiteral("{}mx"));
    }

    void paletteColours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("black") << 0 << 0x000000u;
        QTest::newRow("bright red") << 9 << 0xFF0000u;
        // 16–231 form a 6×6×6 cube and 232–255 a grey ramp.
        QTest::newRow("cube start") << 16 << 0x000000u;
        QTest::newRow("cube red") << 196 << 0xFF0000u;
        // Levels 2, 3 and 4 of the cube are 0x87, 0xAF and 0xD7, so 16 + 36·2 + 6·3 + 4 = 110
        // gives #87AFD7.
        QTest::newRow("cube middle") << 16 + 36 * 2 + 6 * 3 + 4 << 0x87AFD7u;
        QTest::newRow("cube end") << 231 << 0xFFFFFFu;
        QTest::newRow("first grey") << 232 << 0x080808u;
        // The ramp climbs by 10 from 0x08: 8 + 23·10 = 238 = 0xEE.
        QTest::newRow("last grey") << 255 << 0xEEEEEEu;
    }
    void paletteColours()
    {
        QFETCH(int, index);
        QFETCH(uint, rgb);
        QCOMPARE(TextColour::palette(index).rgbValue(), rgb);
        // rgb() packs its three components as 0xRRGGBB.
        QCOMPARE(TextColour::rgb(0x12, 0x34, 0x56).rgbValue(), 0x123456u);
    }

    void styledTextCuts()
    {
        StyledText t;
        TextStyle red;
        red.foreground = TextColour::palette(1);
        t.append("ab", TextStyle());
        t.append("cd", red);
        t.append("ef", TextStyle());
        StyledText copy = t;
        // Taking the last 3 characters splits the red run: "d" leaves with "ef", and "c" stays
        // behind.
        QCOMPARE(describe(copy.takeLast(3)), QStringLiteral("{fg1}d{}ef"));
        QCOMPARE(describe(copy), QStringLiteral("{}ab{fg1}c"));
        copy = t;
        // Taking 0 gives nothing, and taking more than the length takes everything and leaves the
        // text empty.
        QCOMPARE(describe(copy.takeLast(0)), QString());
        QCOMPARE(describe(copy.takeLast(9)), QStringLiteral("{}ab{fg1}cd{}ef"));
        QVERIFY(copy.isEmpty());
        copy = t;
        copy.remove(1, 4);   // "a" + "f": the runs close up
        QCOMPARE(describe(copy), QStringLiteral("{}af"));
        copy = t;
        // Removing inside the red run only shortens it.
        copy.remove(2, 1);
        QCOMPARE(describe(copy), QStringLiteral("{}ab{fg1}d{}ef"));
        // lastStyle() is the style of the final run, here the default of "ef".
        QCOMPARE(copy.lastStyle(), TextStyle());
    }

    // The reader behind the right pane under the view options.
    void receivedText_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("ansi");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("shown");
        // Red, then a two-byte and a three-byte UTF-8 character, then a reset and "!".
        const QByteArray coloured("\x1b[31m\xc3\xa9\xe2\x82\xac\x1b[0m!");
        // With every option off, sequences show as the bytes they are.
        QTest::newRow("options off") << false << false << false << coloured
                                     << "{}\\x1b[31m\\xc3\\xa9\\xe2\\x82\\xac\\x1b[0m!";
        QTest::newRow("ANSI") << false << true << false << coloured << "{fg1}\\xc3\\xa9\\xe2\\x82\\xac{}!";
        // UTF-8 changes no bytes here; it only holds a character cut between reads.
        QTest::newRow("ANSI and UTF-8") << false << true << true << coloured << "{fg1}\\xc3\\xa9\\xe2\\x82\\xac{}!";
        // UTF-8 alone does not read sequences, so ESC [ 1 m shows.
        QTest::newRow("UTF-8 alone") << false << false << true << QByteArray("\xc3\xa9\x1b[1m")
                                     << "{}\\xc3\\xa9\\x1b[1m";
        // HEX wins over the other options: every byte shows, in the pane's own colours.
        QTest::newRow("HEX shows every byte") << true << true << true << coloured
                                              << "{}\\x1b[31m\\xc3\\xa9\\xe2\\x82\\xac\\x1b[0m!";
        // Malformed UTF-8 bytes are neither replaced nor held for ever; they pass as received at
        // every cut too.
        QTest::newRow("invalid bytes pass") << false << true << true << QByteArray("\xff\xc0\x80\xed\xa0\x80")
                                            << "{}\\xff\\xc0\\x80\\xed\\xa0\\x80";
    }
    void receivedText()
    {
        QFETCH(bool, hex);
        QFETCH(bool, ansi);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, received);
        QFETCH(QString, shown);
        const ReceivedTextReader::Options options{hex, ansi, utf8};
        ReceivedTextReader whole;
        whole.setOptions(options);
        StyledText all = whole.read(received);
        // finish() is appended so bytes still held at the end of the stream count.
        all.append(whole.finish());
        QCOMPARE(describe(all), shown);
        // Cut at every byte, with nothing lost or shown twice.
        for (qsizetype cut = 0; cut <= received.size(); ++cut) {
            ReceivedTextReader reader;
            reader.setOptions(options);
            StyledText t = reader.read(QByteArrayView(received).first(cut));
            t.append(reader.read(QByteArrayView(received).sliced(cut)));
            t.append(reader.finish());
            QVERIFY2(describe(t) == shown, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(describe(t))));
        }
    }

    void characterCutBetweenReadsShowsWhole()
    {
        ReceivedTextReader reader;
        reader.setOptions({false, true, true});
        // Green is set and the first two bytes of the character are held, so nothing shows yet.
        QCOMPARE(describe(reader.read("\x1b[32m\xe2\x82")), QString());
        QCOMPARE(reader.held(), 2);
        // The completed character shows whole, in the green set by the earlier read.
        QCOMPARE(describe(reader.read("\xac!")), QStringLiteral("{fg2}\\xe2\\x82\\xac!"));
        QCOMPARE(reader.held(), 0);
    }

    // With every option off the pane gets every byte as it came.
    void everyByteRoundTripsWithOptionsOff()
    {
        QByteArray all;
        for (int v = 0; v < 256; ++v)
            all.append(char(v));
        ReceivedTextReader reader;
        StyledText shown;
        // The reader keeps its default options, and each one-byte piece is appended.
        for (const char c : all)
            shown.append(reader.read(QByteArrayView(&c, 1)));
        QCOMPARE(shown.text, all);
        // A single run means the appended pieces joined instead of adding a run per byte.
        QCOMPARE(shown.runs.size(), 1);
        QVERIFY(shown.runs.first().style.isDefault());
    }

    void heldBytesShowAfterAnOptionChange()
    {
        // The start of a character, held under UTF-8, shows as the bytes it
        // is once the display switches to HEX.
        ReceivedTextReader reader;
        reader.setOptions({false, true, true});
        QCOMPARE(reader.read("ok\xe2\x82").text, QByteArray("ok"));
        // Switching to HEX releases the held bytes ahead of the next read's text.
        reader.setOptions({true, true, true});
        QCOMPARE(describe(reader.read("A")), QStringLiteral("{}\\xe2\\x82A"));

        // An unfinished sequence shows as received once ANSI Colours is off.
        ReceivedTextReader ansi;
        ansi.setOptions({false, true, false});
        QCOMPARE(ansi.read("x\x1b[3").text, QByteArray("x"));
        ansi.setOptions({false, false, false});
        // Turning ANSI Colours off releases the held ESC [ 3 ahead of "1m".
        QCOMPARE(ansi.read("1m").text, QByteArray("\x1b[31m"));

        // Both at once keep their order.
        ReceivedTextReader both;
        both.setOptions({false, true, true});
        // The lone lead byte is held for UTF-8, then the ESC for ANSI.
        QCOMPARE(both.read("\xc3").text, QByteArray());
        QCOMPARE(both.read("\x1b").text, QByteArray());
        // The held byte is before the ESC; neither is lost.
        both.setOptions({true, false, false});
        QCOMPARE(both.read("]").text, QByteArray("\xc3\x1b]"));
    }

    void finishAtTheEndOfTheStream()
    {
        ReceivedTextReader reader;
        reader.setOptions({false, true, true});
        QCOMPARE(reader.read("a\xc3").text, QByteArray("a"));
        // A character cut off by the end of the stream shows as its raw bytes.
        QCOMPARE(describe(reader.finish()), QStringLiteral("{}\\xc3"));
        reader.read("\x1b[1");
        // An unfinished CSI at the end is dropped, as with AnsiReader alone.
        QCOMPARE(describe(reader.finish()), QString());
        reader.read("\x1b");
        QCOMPARE(describe(reader.finish()), QStringLiteral("{}\\x1b"));
        QCOMPARE(reader.held(), 0);
    }
};

// No window is needed, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestAnsiReader)
#include "tst_ansireader.moc"
