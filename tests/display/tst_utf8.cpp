/*
 * Checks the UTF-8 layer in both directions. Utf8::decode and decodeAt turn bytes into characters,
 * and each byte that starts no valid sequence becomes an invalid character carrying that byte's
 * value. Utf8Decoder holds back an unfinished sequence between feeds, so each piece it releases
 * decodes exactly as the whole stream would. incompleteTail, boundaryAtOrAfter and startBefore
 * find where sequences begin and end, columns gives display widths from the UnicodeWidthRanges
 * table, and encode goes back from code points to bytes. Most checks compare results in the
 * compact text form that words builds.
 */
#include "display/unicodewidth.h"
#include "display/unicodewidthranges.h"
#include "display/utf8decoder.h"
#include "display/utf8text.h"

#include <QtTest>

namespace {

// Characters in a few words: "41" a code point in hex, "!C3" an invalid
// byte.
QString words(const QList<Utf8::Char> &chars)
{
    // One word per character, so a row's expected string reads as a list of code points and
    // invalid bytes.
    QStringList out;
    for (const Utf8::Char &c : chars) {
        // A valid character prints its code point in upper-case hex without padding, so 0x1F600
        // gives "1F600". An invalid byte is padded to two digits behind "!", so byte 0xC3 gives
        // "!C3".
        out << (c.valid ? QString::number(quint32(c.value), 16).toUpper()
                        : QStringLiteral("!%1").arg(quint32(c.value), 2, 16, QLatin1Char('0')).toUpper());
    }
    return out.join(QLatin1Char(' '));
}

// Shorthand for the rows that decode a whole byte array at once.
QString decodeWords(QByteArrayView bytes)
{
    return words(Utf8::decode(bytes));
}

} // namespace

class TestUtf8 : public QObject
{
    Q_OBJECT
private slots:
    // Valid rows take each sequence length at the edges of its range. Invalid rows cover overlong
    // forms, surrogates, values past U+10FFFF, lead bytes F5 and up, stray continuations and
    // truncation.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("chars");
        QTest::newRow("1 byte") << QByteArray("A\x7f") << "41 7F";
        QTest::newRow("2 bytes") << QByteArray("\xc3\xa9") << "E9";
        QTest::newRow("3 bytes") << QByteArray("\xe2\x82\xac") << "20AC";
        QTest::newRow("4 bytes") << QByteArray("\xf0\x9f\x98\x80") << "1F600";
        QTest::newRow("first of 2") << QByteArray("\xc2\x80") << "80";
        QTest::newRow("last of 2") << QByteArray("\xdf\xbf") << "7FF";
        QTest::newRow("first of 3") << QByteArray("\xe0\xa0\x80") << "800";
        QTest::newRow("last before surrogates") << QByteArray("\xed\x9f\xbf") << "D7FF";
        QTest::newRow("first after surrogates") << QByteArray("\xee\x80\x80") << "E000";
        QTest::newRow("last of 3") << QByteArray("\xef\xbf\xbf") << "FFFF";
        QTest::newRow("first of 4") << QByteArray("\xf0\x90\x80\x80") << "10000";
        QTest::newRow("last code point") << QByteArray("\xf4\x8f\xbf\xbf") << "10FFFF";
        QTest::newRow("wide") << QByteArray("\xe4\xb8\xad") << "4E2D";
        QTest::newRow("combining after its base") << QByteArray("e\xcc\x81") << "65 301";
        QTest::newRow("mixed") << QByteArray("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z") << "61 E9 20AC 1F600 7A";

        // In a rejected sequence every byte becomes its own invalid entry. A byte that cuts a
        // sequence short (41, a new lead, z) is decoded afresh.
        QTest::newRow("overlong 2") << QByteArray("\xc0\x80") << "!C0 !80";
        QTest::newRow("overlong 2, C1") << QByteArray("\xc1\xbf") << "!C1 !BF";
        QTest::newRow("overlong 3") << QByteArray("\xe0\x9f\xbf") << "!E0 !9F !BF";
        QTest::newRow("overlong 4") << QByteArray("\xf0\x8f\xbf\xbf") << "!F0 !8F !BF !BF";
        QTest::newRow("surrogate, high") << QByteArray("\xed\xa0\x80") << "!ED !A0 !80";
        QTest::newRow("surrogate, low") << QByteArray("\xed\xbf\xbf") << "!ED !BF !BF";
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "!F4 !90 !80 !80";
        QTest::newRow("F5 and up") << QByteArray("\xf5\x80\xfe\xff") << "!F5 !80 !FE !FF";
        QTest::newRow("unexpected continuation") << QByteArray("a\x80\xbf") << "61 !80 !BF";
        QTest::newRow("truncated at the end") << QByteArray("\xe2\x82") << "!E2 !82";
        QTest::newRow("truncated by a byte") << QByteArray("\xe2\x82\x41") << "!E2 !82 41";
        // The second C3 starts a valid two-byte sequence with A9, so only the first C3 is invalid.
        QTest::newRow("truncated by a new start") << QByteArray("\xc3\xc3\xa9") << "!C3 E9";
        QTest::newRow("4-byte truncated by ASCII") << QByteArray("\xf0\x9f\x98z") << "!F0 !9F !98 7A";
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, chars);
        QCOMPARE(decodeWords(bytes), chars);
    }

    // Received in two reads cut at every byte, or a byte at a time, each
    // character shows whole and every byte is kept.
    void cutAtEveryBoundary_data() { decoding_data(); }
    // Reuses decoding's rows, so every sequence, valid or not, is also cut at each position.
    void cutAtEveryBoundary()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, chars);
        // The cut runs from 0 to size inclusive, so an empty first feed and an empty second feed
        // are both tried.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            Utf8Decoder decoder;
            const QByteArray first = decoder.feed(QByteArrayView(bytes).first(cut));
            const QByteArray second = decoder.feed(QByteArrayView(bytes).sliced(cut));
            // finish releases whatever is still held, such as the bytes "E2 82" left over when the
            // input ends inside a sequence.
            const QByteArray last = decoder.finish().text;
            // Every byte comes out exactly once, in order, whatever the cut.
            QCOMPARE(first + second + last, bytes);
            // Each piece reads on its own as the whole does.
            QList<Utf8::Char> pieces = Utf8::decode(first);
            pieces += Utf8::decode(second);
            pieces += Utf8::decode(last);
            // Decoding each released piece on its own must match decoding the whole. That holds
            // only if a feed never releases part of a sequence that later bytes would make valid.
            QVERIFY2(words(pieces) == chars, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(words(pieces))));
        }
        // The same checks again, one byte per feed, which is the finest split a port can deliver.
        Utf8Decoder decoder;
        QList<Utf8::Char> pieces;
        QByteArray all;
        for (const char c : bytes) {
            const QByteArray ready = decoder.feed(QByteArrayView(&c, 1));
            all += ready;
            pieces += Utf8::decode(ready);
        }
        const QByteArray rest = decoder.finish().text;
        pieces += Utf8::decode(rest);
        QCOMPARE(all + rest, bytes);
        QCOMPARE(words(pieces), chars);
    }

    // "F0 9F" starts a four-byte sequence and is held. "98" still leaves it unfinished, so that
    // feed returns nothing. "80" completes it, and the whole character is released together with
    // "!".
    void heldUntilWhole()
    {
        Utf8Decoder decoder;
        QCOMPARE(decoder.feed("ab\xf0\x9f"), QByteArray("ab"));
        QCOMPARE(decoder.held(), QByteArrayView("\xf0\x9f"));
        QCOMPARE(decoder.feed("\x98"), QByteArray());
        QCOMPARE(decoder.feed("\x80!"), QByteArray("\xf0\x9f\x98\x80!"));
        QVERIFY(decoder.held().isEmpty());
        // Styled text keeps the held bytes' style.
        TextStyle red;
        red.foreground = TextColour::palette(1);
        StyledText t;
        // The held byte C3 was appended in red, and it must keep that style when it is released
        // with the next feed.
        t.append("x\xc3", red);
        Utf8Decoder styled;
        QCOMPARE(styled.feed(t).text, QByteArray("x"));
        StyledText next;
        next.append("\xa9y", TextStyle());
        // The released text is C3 in red, then "A9 y" in the default style: two runs, the first
        // one byte long.
        const StyledText ready = styled.feed(next);
        QCOMPARE(ready.text, QByteArray("\xc3\xa9y"));
        QCOMPARE(ready.runs.size(), 2);
        QCOMPARE(ready.runs[0].style, red);
        QCOMPARE(ready.runs[0].length, 1);
    }

    // incompleteTail counts the bytes at the end that a later byte could still turn into a valid
    // character.
    void incompleteTail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("tail");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("ASCII") << QByteArray("ab") << 0;
        QTest::newRow("lead of 2") << QByteArray("a\xc3") << 1;
        QTest::newRow("lead of 3") << QByteArray("\xe2") << 1;
        QTest::newRow("2 of 3") << QByteArray("\xe2\x82") << 2;
        QTest::newRow("3 of 4") << QByteArray("\xf0\x9f\x98") << 3;
        QTest::newRow("whole") << QByteArray("\xe2\x82\xac") << 0;
        // These starts can never become valid, whatever follows (overlong, surrogate, too large),
        // so they count as 0 and are not held.
        QTest::newRow("overlong start is no start") << QByteArray("\xe0\x80") << 0;
        QTest::newRow("surrogate start is no start") << QByteArray("\xed\xa0") << 0;
        QTest::newRow("past U+10FFFF is no start") << QByteArray("\xf4\x90") << 0;
        QTest::newRow("invalid lead") << QByteArray("\xc0") << 0;
        QTest::newRow("lone continuation") << QByteArray("\x80") << 0;
        // The 80 follows a complete character, so it is a stray continuation, not an unfinished
        // tail.
        QTest::newRow("continuations after a whole character") << QByteArray("\xc3\xa9\x80") << 0;
    }
    void incompleteTail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, tail);
        QCOMPARE(Utf8::incompleteTail(bytes), qsizetype(tail));
    }

    // The layout of t is: a at 0, the euro sign at 1 to 3, b at 4, the emoji at 5 to 8, and size
    // 9. boundaryAtOrAfter moves a position inside a character up to the next start, so 2 gives 4
    // and 7 gives 9. A position past the end is clamped to the size.
    void boundaries()
    {
        const QByteArray t("a\xe2\x82\xac" "b\xf0\x9f\x98\x80");
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 0), 0);
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 1), 1);
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 2), 4);
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 3), 4);
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 7), 9);
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 9), 9);
        QCOMPARE(Utf8::boundaryAtOrAfter(t, 99), t.size());
        // A continuation byte that belongs to nothing is a cell of its own.
        QCOMPARE(Utf8::boundaryAtOrAfter("\x80\x80", 1), 1);
        // E2 82 never completes, so the 82 at position 2 counts as a cell by itself and is already
        // a boundary.
        QCOMPARE(Utf8::boundaryAtOrAfter("a\xe2\x82", 2), 2);

        // startBefore returns the start of the character that ends just before the position: 4
        // gives 1 (the euro sign), 9 gives 5 (the emoji), and 0 stays 0.
        QCOMPARE(Utf8::startBefore(t, 4), 1);
        QCOMPARE(Utf8::startBefore(t, 5), 4);
        QCOMPARE(Utf8::startBefore(t, 9), 5);
        QCOMPARE(Utf8::startBefore(t, 1), 0);
        QCOMPARE(Utf8::startBefore(t, 0), 0);
        QCOMPARE(Utf8::startBefore("a\xe2\x82", 3), 2);
        // The trailing 80 follows a complete euro sign, so it is a character of its own starting
        // at 3.
        QCOMPARE(Utf8::startBefore("\xe2\x82\xac\x80", 4), 3);
        // A run of stray continuations does not merge into one character: the last one starts at
        // 4.
        QCOMPARE(Utf8::startBefore("\x80\x80\x80\x80\x80", 5), 4);
    }

    // Width rows cover zero-width marks and joiners, double-width East Asian characters and emoji,
    // and single-width controls, private use and regional indicators. The unassigned code point in
    // plane 2 counts as wide, while the unassigned Greek one counts as single.
    void columns_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<int>("columns");
        QTest::newRow("A") << 0x41u << 1;
        QTest::newRow("control, as a picture") << 0x07u << 1;
        QTest::newRow("C1 control") << 0x85u << 1;
        QTest::newRow("e acute") << 0xE9u << 1;
        QTest::newRow("soft hyphen") << 0xADu << 1;
        QTest::newRow("combining acute") << 0x301u << 0;
        QTest::newRow("euro") << 0x20ACu << 1;
        QTest::newRow("zero width joiner") << 0x200Du << 0;
        QTest::newRow("Hangul medial vowel") << 0x1160u << 0;
        QTest::newRow("Hangul syllable") << 0xAC00u << 2;
        QTest::newRow("ideographic space") << 0x3000u << 2;
        QTest::newRow("wide combining mark") << 0x302Au << 0;
        QTest::newRow("CJK") << 0x4E2Du << 2;
        QTest::newRow("CJK extension A") << 0x3400u << 2;
        QTest::newRow("last of the CJK block") << 0x9FFFu << 2;
        QTest::newRow("fullwidth A") << 0xFF21u << 2;
        QTest::newRow("halfwidth katakana") << 0xFF61u << 1;
        QTest::newRow("variation selector 16") << 0xFE0Fu << 0;
        QTest::newRow("emoji") << 0x1F600u << 2;
        QTest::newRow("regional indicator") << 0x1F1E6u << 1;
        QTest::newRow("private use") << 0xE000u << 1;
        QTest::newRow("unassigned in plane 2") << 0x2FFFDu << 2;
        QTest::newRow("unassigned Greek") << 0x378u << 1;
        QTest::newRow("last code point") << 0x10FFFFu << 1;
    }
    void columns()
    {
        QFETCH(uint, codePoint);
        QFETCH(int, columns);
        // The character is built valid and one byte long, so only the code point decides its
        // width.
        QCOMPARE((Utf8::Char{char32_t(codePoint), 1, true}.columns()), columns);
    }

    // Every listed range is 0 or 2 columns wide, lies between U+0300 and U+10FFFF, and begins
    // after the previous range ends, so the ranges are sorted and never overlap.
    void tableIsOrdered()
    {
        using namespace UnicodeWidthRanges;
        QVERIFY(std::size(ranges) > 100);
        // The version the width code reports must equal the one stated with the table.
        QCOMPARE(QByteArray(unicodeWidthVersion()), QByteArray(unicodeVersion));
        for (std::size_t i = 0; i < std::size(ranges); ++i) {
            QVERIFY(ranges[i].first <= ranges[i].last);
            QVERIFY(ranges[i].columns == 0 || ranges[i].columns == 2);
            QVERIFY(ranges[i].first >= 0x300 && ranges[i].last <= 0x10FFFF);
            if (i > 0)
                QVERIFY(ranges[i - 1].last < ranges[i].first);
        }
    }

    // Each byte of a line end counts as a column, so "ok\r\n" is 4. Each invalid byte counts as
    // one column, and a combining mark adds none.
    void textColumns_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("columns");
        QTest::newRow("ASCII") << QByteArray("hello, world") << 12;
        QTest::newRow("line end counts its characters") << QByteArray("ok\r\n") << 4;
        QTest::newRow("wide") << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << 4;
        QTest::newRow("combining") << QByteArray("e\xcc\x81") << 1;
        QTest::newRow("invalid bytes") << QByteArray("\xff\xc3") << 2;
        // 16 ASCII characters, the emoji's 2 columns and "!" make 19.
        QTest::newRow("long ASCII then wide") << QByteArray("0123456789abcdef\xf0\x9f\x98\x80!") << 19;
        // 7 letters, the ideograph's 2 columns and 9 more letters make 18.
        QTest::newRow("wide inside ASCII words") << QByteArray("abcdefg\xe4\xb8\xadhijklmnop") << 18;
    }
    void textColumns()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, columns);
        QCOMPARE(Utf8::columns(bytes), qsizetype(columns));
        // The whole-text count must equal the sum of the per-character widths.
        qsizetype sum = 0;
        for (const Utf8::Char &c : Utf8::decode(bytes))
            sum += c.columns();
        QCOMPARE(sum, qsizetype(columns));
    }

    // Each sequence length is tested at its edges. A surrogate, or a value past U+10FFFF, encodes
    // to an empty array.
    void encodeTypedKeys_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("A") << 0x41u << QByteArray("A");
        QTest::newRow("NUL") << 0x0u << QByteArray(1, '\0');
        QTest::newRow("DEL") << 0x7Fu << QByteArray("\x7f");
        QTest::newRow("U+0080") << 0x80u << QByteArray("\xc2\x80");
        QTest::newRow("e acute") << 0xE9u << QByteArray("\xc3\xa9");
        QTest::newRow("U+07FF") << 0x7FFu << QByteArray("\xdf\xbf");
        QTest::newRow("U+0800") << 0x800u << QByteArray("\xe0\xa0\x80");
        QTest::newRow("euro") << 0x20ACu << QByteArray("\xe2\x82\xac");
        QTest::newRow("U+FFFF") << 0xFFFFu << QByteArray("\xef\xbf\xbf");
        QTest::newRow("U+10000") << 0x10000u << QByteArray("\xf0\x90\x80\x80");
        QTest::newRow("emoji") << 0x1F600u << QByteArray("\xf0\x9f\x98\x80");
        QTest::newRow("U+10FFFF") << 0x10FFFFu << QByteArray("\xf4\x8f\xbf\xbf");
        QTest::newRow("surrogate gives nothing") << 0xD800u << QByteArray();
        QTest::newRow("past U+10FFFF gives nothing") << 0x110000u << QByteArray();
    }
    void encodeTypedKeys()
    {
        QFETCH(uint, codePoint);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Utf8::encode(char32_t(codePoint)), bytes);
    }

    void encodeTypedText()
    {
        QCOMPARE(Utf8::encode(QStringView(u"\u00e9\u20ac\U0001F600x")), QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x"));
        // Unpaired surrogates in UTF-16 text are dropped, and only the "a" between them is
        // encoded.
        const QChar lone[] = {QChar(0xD800), QChar(u'a'), QChar(0xDC00)};
        QCOMPARE(Utf8::encode(QStringView(lone, 3)), QByteArray("a"));
    }

    // Every code point reads back from its bytes, and every byte alone is a
    // character (ASCII) or an invalid byte with its value.
    void everyCodePointRoundTrips()
    {
        // Surrogates are skipped because encode gives no bytes for them.
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const QByteArray bytes = Utf8::encode(cp);
            const Utf8::Char c = Utf8::decodeAt(bytes, 0);
            // The decoded character must be valid, have the same value and use every byte that
            // encode produced.
            if (!c.valid || c.value != cp || c.length != bytes.size())
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(quint32(cp), 4, 16)));
        }
        // Each single byte is tried on its own. ASCII bytes decode as valid characters, and bytes
        // from 0x80 up decode as invalid ones. In both cases the value is the byte read as
        // unsigned, even though char(b) is negative for those high bytes.
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const Utf8::Char c = Utf8::decodeAt(QByteArrayView(&byte, 1), 0);
            QCOMPARE(c.value, char32_t(b));
            QCOMPARE(c.length, 1);
            QCOMPARE(c.valid, b < 0x80);
        }
    }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
