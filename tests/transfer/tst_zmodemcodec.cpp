// ZMODEM frames on the wire: headers and subpackets as written, read back
// whole or cut anywhere, with noise, damage and the far end's abort; and
// the start of a transfer spotted in received bytes.
#include "transfer/zmodemdecoder.h"
#include "transfer/zmodemdetector.h"
#include "transfer/zmodemencoder.h"
#include "transfer/protocolcrc.h"

#include <QtTest>

using namespace Zmodem;

namespace {

// Everything a decoder reports, as text, in order.
struct Seen : ZmodemDecoder::Handler
{
    // Each report as one line of text, in order.
    QStringList items;
    void header(const Header &h) override
    {
        const char *enc = h.encoding == Header::Encoding::Hex ? "hex" : h.encoding == Header::Encoding::Bin16 ? "bin16" : "bin32";
        // The type is printed in decimal and the position as 8 hex digits. For example, ZRPOS at
        // 0x12345678 from a hex header prints "header 9 12345678 hex".
        items << QStringLiteral("header %1 %2 %3").arg(h.type).arg(h.position(), 8, 16, QChar('0')).arg(enc);
    }
    void data(QByteArrayView bytes, char end) override
    {
        // The data is printed as hex followed by the end character, as in "data 68656c6c6f i".
        items << QStringLiteral("data %1 %2").arg(QString::fromLatin1(bytes.toByteArray().toHex())).arg(end);
    }
    void damaged(const QString &why) override { items << QStringLiteral("damaged: ") + why; }
    void aborted() override { items << QStringLiteral("aborted"); }
};

// One decoder reads all the pieces, so a frame split across pieces must be joined.
QStringList decode(const QList<QByteArrayView> &pieces, bool controlsEscaped = false)
{
    ZmodemDecoder decoder;
    // The escaping agreement is set before any bytes are fed.
    decoder.setControlsEscaped(controlsEscaped);
    Seen seen;
    for (QByteArrayView p : pieces)
        decoder.feed(p, seen);
    return seen.items;
}

QStringList decode(QByteArrayView bytes, bool controlsEscaped = false)
{
    return decode(QList<QByteArrayView>{bytes}, controlsEscaped);
}

// Every byte value from 0 to 255, once each, in order.
QByteArray allBytes()
{
    QByteArray out;
    for (int i = 0; i < 256; ++i)
        out.append(char(i));
    return out;
}

} // namespace

class TestZmodemCodec : public QObject
{
    Q_OBJECT
private slots:
    // The check values, as other implementations give them, whole and with
    // the bytes handed over in two parts cut at every place.
    void checkValues_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("crc32");
        QTest::addColumn<quint16>("crc16");
        QByteArray counting;
        for (int i = 0; i < 1024; ++i)
            counting.append(char(i & 0xFF));
        // Empty input gives 0 for both CRCs.
        QTest::newRow("nothing") << QByteArray() << 0x00000000u << quint16(0x0000);
        QTest::newRow("one byte") << QByteArray("a") << 0xE8B7BE43u << quint16(0x7C87);
        QTest::newRow("123456789") << QByteArray("123456789") << 0xCBF43926u << quint16(0x31C3);
        QTest::newRow("43 bytes") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414FA339u << quint16(0xF0C8);
        QTest::newRow("1024 bytes counting") << counting << 0xB70B4C26u << quint16(0xC2E0);
    }
    void checkValues()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, crc32);
        QFETCH(quint16, crc16);
        QCOMPARE(ProtocolCrc::crc32(data), crc32);
        QCOMPARE(ProtocolCrc::crc16(data), crc16);
        // crc32Update works on a running register. Seeding it with 0xFFFFFFFF, updating with the
        // first part and then the second, and complementing at the end must equal the CRC of the
        // whole. The cut runs from 0 to the full size, so empty parts are covered too.
        for (qsizetype cut = 0; cut <= data.size(); ++cut) {
            const QByteArrayView all(data);
            const quint32 running = ProtocolCrc::crc32Update(all.first(cut), 0xFFFFFFFFu);
            QCOMPARE(~ProtocolCrc::crc32Update(all.sliced(cut), running), crc32);
        }
        // The single-byte overload must agree as well.
        quint32 byByte = 0xFFFFFFFFu;
        for (char c : std::as_const(data))
            byByte = ProtocolCrc::crc32Update(quint8(c), byByte);
        QCOMPARE(~byByte, crc32);
    }

    void hexHeaders_data()
    {
        QTest::addColumn<Header>("header");
        QTest::addColumn<QByteArray>("wire");
        // A hex header ends with CR, LF with its high bit set (0x8a), and XON.
        QTest::newRow("ZRQINIT") << Header::at(ZRQINIT, 0) << QByteArray("**\x18" "B00000000000000\r\x8a\x11");
        QTest::newRow("ZRINIT as lrzsz sends it") << Header::flags(ZRINIT, 0x23) << QByteArray("**\x18" "B0100000023be50\r\x8a\x11");
        // ZFIN ends after the CR and LF, with no XON.
        QTest::newRow("ZFIN: no XON") << Header::at(ZFIN, 0) << QByteArray("**\x18" "B0800000000022d\r\x8a");
        // The position goes out low byte first, so 0x12345678 becomes "78563412".
        QTest::newRow("ZRPOS") << Header::at(ZRPOS, 0x12345678) << QByteArray("**\x18" "B0978563412" "7886\r\x8a\x11");
    }
    void hexHeaders()
    {
        QFETCH(Header, header);
        QFETCH(QByteArray, wire);
        QCOMPARE(ZmodemEncoder::hexHeader(header), wire);
        Seen expected;
        // The expected item is built through Seen, so its formatting matches the decoded one
        // exactly.
        expected.header(header);
        QCOMPARE(decode(wire), expected.items);
    }

    void binaryFrames()
    {
        ZmodemEncoder encoder;
        QByteArray out;
        encoder.binaryHeader(out, Header::at(ZDATA, 0x12345678), true);
        // This is "*", ZDLE and 'C' for a CRC-32 binary header, then type 0x0a, the position low
        // byte first, and four CRC bytes.
        QCOMPARE(out, QByteArray("*\x18" "C\x0a\x78\x56\x34\x12\x72\xb7\xbb\x02"));
        out.clear();
        encoder.binaryHeader(out, Header::at(ZDATA, 0x12345678), false);
        // 'A' marks CRC-16, which is followed by two CRC bytes.
        QCOMPARE(out, QByteArray("*\x18" "A\x0a\x78\x56\x34\x12\x96\x54"));
        out.clear();
        encoder.subpacket(out, "hello", ZCRCG, false);
        // The data, then ZDLE and 'i' for a ZCRCG end, then the CRC-16.
        QCOMPARE(out, QByteArray("hello\x18" "i\x76\xa0"));
        out.clear();
        encoder.subpacket(out, "hello", ZCRCG, true);
        // The length is given because the CRC holds a 0x00 byte.
        QCOMPARE(out, QByteArray("hello\x18" "i\xc2\x00\x81\xe2", 11));
        out.clear();
        encoder.subpacket(out, "", ZCRCW, false);
        // A ZCRCW subpacket is followed by XON.
        QVERIFY(out.endsWith('\x11'));
    }

    // Every byte value survives escaping, and the bytes a line may eat
    // never go out bare.
    void everyByte_data()
    {
        QTest::addColumn<bool>("crc32");
        QTest::addColumn<bool>("escapeControls");
        QTest::newRow("CRC-16") << false << false;
        QTest::newRow("CRC-32") << true << false;
        QTest::newRow("CRC-32, every control escaped") << true << true;
    }
    void everyByte()
    {
        QFETCH(bool, crc32);
        QFETCH(bool, escapeControls);
        ZmodemEncoder encoder;
        encoder.setEscapeControls(escapeControls);
        // CR and 0x8d each follow '@', so the check below can look for "@", ZDLE, 'M'.
        QByteArray data = allBytes() + QByteArray("@\r@\x8d");
        QByteArray out;
        encoder.binaryHeader(out, Header::at(ZDATA, 0), crc32);
        encoder.subpacket(out, data, ZCRCE, crc32);
        // Bare: never ZDLE except as an escape, never DLE, XON, XOFF (or with the high bit).
        for (qsizetype i = 0; i < out.size(); ++i) {
            const quint8 c = quint8(out[i]);
            if (c == 0x18) {
                QVERIFY(i + 1 < out.size());
                const quint8 next = quint8(out[++i]);
                // A ZDLE must be followed by a byte in 0x40–0x5F or 0xC0–0xDF, or by 'h', the
                // ZCRCE end.
                QVERIFY((next & 0x60) == 0x40 || next == 'h');
                continue;
            }
            // These are DLE, XON and XOFF, in both plain and high-bit form.
            for (quint8 bad : {0x10, 0x11, 0x13, 0x90, 0x91, 0x93})
                QVERIFY2(c != bad, qPrintable(QStringLiteral("bare %1 at %2").arg(c, 2, 16).arg(i)));
            if (escapeControls)
                QVERIFY2((c & 0x60) != 0, qPrintable(QStringLiteral("bare control %1 at %2").arg(c, 2, 16).arg(i)));
        }
        // CR after '@' goes escaped.
        QVERIFY(out.contains(QByteArray("@\x18" "M")));
        const QStringList items = decode(out, escapeControls);
        // The decoder must report one header and one data subpacket holding all 260 bytes.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1], QStringLiteral("data %1 h").arg(QString::fromLatin1(data.toHex())));
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("text before a header is skipped")
            << QByteArray("rz\r**\x18" "B00000000000000\r\x8a\x11")
            << QStringList{"header 0 00000000 hex"};
        QTest::newRow("upper-case hex digits") << QByteArray("**\x18" "B0100000023BE50\r\n")
                                               << QStringList{"header 1 23000000 hex"};
        // The same upper-case header as above, with the high bit set on the stars and digits.
        QTest::newRow("parity bits on the prefix and digits")
            << QByteArray("\xaa\xaa\x18\xc2\xb0\xb1\xb0\xb0\xb0\xb0\xb0\xb0\xb2\xb3\xe2\xe5\xb5\xb0\r\x8a")
            << QStringList{"header 1 23000000 hex"};
        // The ZCRCE subpacket after the binary header carries a bad CRC.
        QTest::newRow("hex header, then at once a binary one")
            << QByteArray("**\x18" "B0800000000022d\r\x8a" "*\x18" "A\x0a\x78\x56\x34\x12\x96\x54" "hello\x18" "h\x55\x62")
            << QStringList{"header 8 00000000 hex", "header 10 12345678 bin16", "damaged: Bad CRC in a data subpacket"};
        // The length is given because the bytes hold 0x00. XON, XOFF and a high-bit XON are
        // dropped inside the header, and a high-bit XOFF is dropped even between ZDLE and its 'i'.
        QTest::newRow("XON and XOFF inside frames are dropped")
            << QByteArray("*\x11\x18" "C\x0a\x78\x13\x56\x34\x12\x91\x72\xb7\xbb\x02" "hel\x11lo\x18\x93" "i\xc2\x00\x81\xe2", 28)
            << QStringList{"header 10 12345678 bin32", "data 68656c6c6f i"};
        // Only the last CRC digit differs from the good ZRINIT.
        QTest::newRow("damaged header") << QByteArray("**\x18" "B0100000023be51\r\x8a")
                                        << QStringList{"damaged: Bad CRC in a header"};
        QTest::newRow("bad hex digit") << QByteArray("**\x18" "B01x0000023be50\r\x8a")
                                       << QStringList{"damaged: Bad hex header"};
        // Five CAN in a row count as an abort.
        QTest::newRow("five CAN abort") << QByteArray("\x18\x18\x18\x18\x18\x08\x08") << QStringList{"aborted"};
        // Four CAN followed by another byte report nothing.
        QTest::newRow("four CAN do not") << QByteArray("\x18\x18\x18\x18" "x") << QStringList{};
        QTest::newRow("abort inside data")
            << QByteArray("*\x18" "A\x0a\x78\x56\x34\x12\x96\x54" "he\x18\x18\x18\x18\x18\x18\x18\x18")
            << QStringList{"header 10 12345678 bin16", "aborted"};
        // ZDLE 'l' reads as 0x7f and ZDLE 'm' as 0xff.
        QTest::newRow("escaped rubouts") << QByteArray("*\x18" "A\x0a\x78\x56\x34\x12\x96\x54" "\x18l\x18m\x18h\x1a\x68")
                                         << QStringList{"header 10 12345678 bin16", "data 7fff h"};
        // A lower-case 'b' starts a variable hex header: a length of 04, then the type and four
        // bytes.
        QTest::newRow("variable hex header") << QByteArray("**\x18" "b04" "0100000023" "be50\r\x8a")
                                             << QStringList{"header 1 23000000 hex"};
        // A length of 0x11, which is 17, is rejected.
        QTest::newRow("variable header too long") << QByteArray("**\x18" "b11" "01000000")
                                                  << QStringList{"damaged: Header too long"};
    }
    void decoding()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, items);
        QCOMPARE(decode(wire), items);
    }

    // Variable-length binary headers: a length byte, then type and that
    // many bytes; the first four are the header's.
    void variableBinary_data()
    {
        QTest::addColumn<bool>("crc32");
        QTest::addColumn<int>("length");
        QTest::newRow("CRC-16, 4 bytes") << false << 4;
        QTest::newRow("CRC-32, 4 bytes") << true << 4;
        QTest::newRow("CRC-32, 6 bytes") << true << 6;
        QTest::newRow("CRC-16, 2 bytes") << false << 2;
    }
    void variableBinary()
    {
        QFETCH(bool, crc32);
        QFETCH(int, length);
        QByteArray body;
        body.append(char(ZRPOS));
        for (int i = 0; i < length; ++i)
            body.append(char(0x21 + i));
        // A lower-case 'c' or 'a' starts a variable binary header. The length byte counts the
        // bytes that follow the type.
        QByteArray wire = QByteArray("*\x18") + (crc32 ? 'c' : 'a') + char(length) + body;
        if (crc32) {
            const quint32 crc = ProtocolCrc::crc32(body);
            // The CRC-32 goes out low byte first, while the CRC-16 below goes out high byte first.
            for (int i = 0; i < 4; ++i)
                wire.append(char(crc >> (8 * i)));
        } else {
            const quint16 crc = ProtocolCrc::crc16(body);
            wire.append(char(crc >> 8));
            wire.append(char(crc));
        }
        // The bytes 0x21, 0x22 and onward are read low byte first. Four or more give 0x24232221,
        // with any bytes past four ignored. Two give 0x2221, with the upper half zero.
        const quint32 expected = length >= 4 ? 0x24232221u : 0x2221u;
        QCOMPARE(decode(wire), QStringList{QStringLiteral("header 9 %1 %2").arg(expected, 8, 16, QChar('0')).arg(crc32 ? "bin32" : "bin16")});
    }

    // With every control character escaped by agreement, bare ones are noise.
    void bareControlsAreNoise()
    {
        ZmodemEncoder encoder;
        encoder.setEscapeControls(true);
        QByteArray out;
        encoder.binaryHeader(out, Header::at(ZDATA, 5), true);
        encoder.subpacket(out, allBytes(), ZCRCW, true);
        QByteArray noisy;
        for (char c : out) {
            noisy.append(c);
            // 0x05 follows every byte except ZDLE, so escape pairs are never split.
            if (c != '\x18')
                noisy.append('\x05');
        }
        QCOMPARE(decode(noisy, true), decode(out, true));
        // Without the escaping agreement, the 0x05 bytes are read as data.
        QVERIFY(decode(noisy, false) != decode(out, true));
    }

    void tooLong()
    {
        QByteArray wire("*\x18" "A\x0a\x00\x00\x00\x00", 8);
        QByteArray out;
        ZmodemEncoder().binaryHeader(out, Header::at(ZDATA, 0), false);
        // 8200 bytes with no end character are more than the decoder accepts for one subpacket.
        out.append(QByteArray(8200, 'x'));
        QCOMPARE(decode(out), (QStringList{"header 10 00000000 bin16", "damaged: Data subpacket too long"}));
    }

    // Frames cut at every byte read as the whole.
    void chunking()
    {
        ZmodemEncoder encoder;
        // Leading text, then a hex ZRINIT.
        QByteArray stream = "rz\r" + ZmodemEncoder::hexHeader(Header::flags(ZRINIT, 0x23));
        encoder.binaryHeader(stream, Header::flags(ZFILE, ZCBIN), true);
        // The file information is 12 bytes with embedded NULs.
        encoder.subpacket(stream, QByteArray("name\0" "5 0 0\0", 12), ZCRCW, true);
        encoder.binaryHeader(stream, Header::at(ZDATA, 0), true);
        encoder.subpacket(stream, allBytes(), ZCRCG, true);
        encoder.subpacket(stream, allBytes().left(100), ZCRCQ, true);
        encoder.subpacket(stream, QByteArray(), ZCRCE, true);
        // The ZEOF position is 356, which is the 256 + 100 data bytes.
        stream += ZmodemEncoder::hexHeader(Header::at(ZEOF, 356));
        stream += QByteArray(8, '\x18');
        const QStringList whole = decode(stream);
        // Nine items: ZRINIT, ZFILE, its data, ZDATA, three subpackets, ZEOF, and the abort.
        QCOMPARE(whole.size(), 9);
        QCOMPARE(whole.last(), QStringLiteral("aborted"));
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            QCOMPARE(decode({QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut)}), whole);
        QList<QByteArrayView> single;
        for (qsizetype i = 0; i < stream.size(); ++i)
            single << QByteArrayView(stream).sliced(i, 1);
        QCOMPARE(decode(single), whole);
    }

    void detector_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("end");
        // end is the offset in the piece just past the two type digits. "rz\r**", ZDLE, "B00" is 9
        // bytes.
        QTest::newRow("far sz") << QList<QByteArray>{"rz\r**\x18" "B00000000000000\r\x8a\x11"} << int(ZmodemDetector::Start::FarSender) << 0 << 9;
        QTest::newRow("far rz") << QList<QByteArray>{"**\x18" "B0100000023be50"} << int(ZmodemDetector::Start::FarReceiver) << 0 << 6;
        QTest::newRow("cut in the middle") << QList<QByteArray>{"hello *", "*\x18", "B", "0", "0"}
                                           << int(ZmodemDetector::Start::FarSender) << 4 << 1;
        QTest::newRow("three stars") << QList<QByteArray>{"***\x18" "B00"} << int(ZmodemDetector::Start::FarSender) << 0 << 7;
        // A hex header of type 08 does not count as a start.
        QTest::newRow("other header") << QList<QByteArray>{"**\x18" "B08"} << int(ZmodemDetector::Start::None) << 0 << -1;
        QTest::newRow("binary header") << QList<QByteArray>{"*\x18" "A\x00"} << int(ZmodemDetector::Start::None) << 0 << -1;
        // Stars and "B00" without a ZDLE are plain text.
        QTest::newRow("text") << QList<QByteArray>{"** B00 **B00"} << int(ZmodemDetector::Start::None) << 0 << -1;
    }
    void detector()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, start);
        QFETCH(int, piece);
        QFETCH(int, end);
        ZmodemDetector detector;
        for (int i = 0; i < pieces.size(); ++i) {
            qsizetype at = -1;
            const ZmodemDetector::Start found = detector.feed(pieces[i], &at);
            if (found != ZmodemDetector::Start::None) {
                QCOMPARE(int(found), start);
                QCOMPARE(i, piece);
                QCOMPARE(at, qsizetype(end));
                return;
            }
        }
        // Rows that expect no start must get to the end without any detection.
        QCOMPARE(start, int(ZmodemDetector::Start::None));
    }
};

QTEST_GUILESS_MAIN(TestZmodemCodec)
#include "tst_zmodemcodec.moc"
