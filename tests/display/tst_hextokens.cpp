/*
 * Tests the HEX token form, in which each byte is "<", two upper-case hex digits and ">". It also
 * tests the reading of tokens back to bytes, and PaneCharacters' mapping between bytes and the
 * characters a pane shows. Table rows pin single bytes and malformed tokens, and two round-trip
 * tests run all 256 byte values through each form.
 */
#include "display/hextokens.h"
#include "display/panecharacters.h"

#include <QtTest>

class TestHexTokens : public QObject
{
    Q_OBJECT
private slots:
    void toHexForm_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("zero") << QByteArray(1, '\0') << QByteArray("<00>");
        QTest::newRow("LF") << QByteArray("\n") << QByteArray("<0A>");
        QTest::newRow("CR") << QByteArray("\r") << QByteArray("<0D>");
        QTest::newRow("A") << QByteArray("A") << QByteArray("<41>");
        QTest::newRow("255") << QByteArray("\xff") << QByteArray("<FF>");
        QTest::newRow("text, no separators") << QByteArray("A\r\n") << QByteArray("<41><0D><0A>");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void toHexForm()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, hex);
        QCOMPARE(toHex(text), hex);
    }

    void tokensBackToText_data()
    {
        QTest::addColumn<QByteArray>("tokens");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("tokens of A CR LF") << QByteArray("<41><0D><0A>") << QByteArray("A\r\n");
        QTest::newRow("lower-case digits") << QByteArray("<6a>") << QByteArray("j");
        QTest::newRow("non-digits count 0") << QByteArray("<zz>") << QByteArray(1, '\0');
        // A missing second digit counts as 0, so "<4" reads as 0x40, '@'.
        QTest::newRow("token cut short") << QByteArray("<4") << QByteArray("@");
        QTest::newRow("lone <") << QByteArray("<") << QByteArray(1, '\0');
        // ")" and "]" stand where ">" would, and "<41)" still reads as 0x41, 'A'.
        QTest::newRow("fourth character not looked at") << QByteArray("<41)<42]") << QByteArray("AB");
        // Characters that start no token pass through, and reading picks up
        // the tokens after them.
        QTest::newRow("pairs added in HEX") << QByteArray("<41>\r\n\r\n<42>") << QByteArray("A\r\n\r\nB");
        QTest::newRow("typed character") << QByteArray("<41>x<42>") << QByteArray("AxB");
        QTest::newRow("leading text") << QByteArray("ok<0D>") << QByteArray("ok\r");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void tokensBackToText()
    {
        QFETCH(QByteArray, tokens);
        QFETCH(QByteArray, text);
        QCOMPARE(tokensToText(tokens), text);
    }

    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int c = 0; c < 256; ++c)
            all.append(char(c));
        const QByteArray hex = toHex(all);
        // 256 bytes of 4 token characters each make 1024.
        QCOMPARE(hex.size(), 1024);
        // Byte n's token starts at 4 × n, so 0xAB's starts at 684.
        QCOMPARE(hex.mid(4 * 0xAB, 4), QByteArray("<AB>"));
        QCOMPARE(tokensToText(hex), all);
        // Lower-case digits decode to the same bytes.
        QCOMPARE(tokensToText(hex.toLower()), all);
    }

    // What the screen shows stands for exactly one byte, so every byte comes
    // back from the screen as it went, and CR LF is one line break.
    void screenFormRoundTrips()
    {
        QByteArray all;
        for (int c = 0; c < 256; ++c)
            all.append(char(c));
        const QString shown = PaneCharacters::toDisplay(all);
        // Bytes 0 to 255 in order never put 0x0D right before 0x0A, so every byte shows as exactly
        // one character.
        QCOMPARE(shown.size(), 256);
        // The five codes the character set leaves unused keep their own code.
        const QList<int> unused = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
        for (int c = 0; c < 256; ++c) {
            // A character is printable exactly when its code is not one of the five unused ones.
            QVERIFY2(shown.at(c).isPrint() != unused.contains(c), qPrintable(QString::number(c)));
            QCOMPARE(PaneCharacters::byteOf(shown.at(c)), c);
        }
        QCOMPARE(PaneCharacters::fromDisplay(shown), all);
        QCOMPARE(PaneCharacters::toDisplay("A\r\nB"), QStringLiteral("A\nB"));
        // The first CR stands alone and shows as U+240D. The following CR LF becomes one '\n', and
        // the last LF stands alone and shows as U+240A.
        QCOMPARE(PaneCharacters::toDisplay("\r\r\n\n"), QString(QChar(0x240D)) + u'\n' + QChar(0x240A));
        QCOMPARE(PaneCharacters::toDisplay("\x80"), QString(QChar(0x20AC)));
        // A paragraph separator reads back as CR LF. A character with no byte in the set reads
        // back as '?'.
        QCOMPARE(PaneCharacters::fromDisplay(QString(QChar::ParagraphSeparator)), QByteArray("\r\n"));
        QCOMPARE(PaneCharacters::fromDisplay(QStringLiteral("\u0142")), QByteArray("?"));
    }
};

QTEST_GUILESS_MAIN(TestHexTokens)
#include "tst_hextokens.moc"
