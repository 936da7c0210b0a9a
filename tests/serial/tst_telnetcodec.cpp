// The telnet stream and the remote-port session on top of it, without a
// socket: bytes in, data, answers and confirmations out. Wire bytes are
// written out literally, as the server sends them.

#include "serial/rfc2217session.h"
#include "serial/telnetcodec.h"

#include <QtTest>

using Command = TelnetDecoder::Command;
using Event = Rfc2217Session::Event;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Every byte value, then runs of 0xFF of each length up to 5 between
// ordinary bytes, and a stream that ends in 0xFF.
QByteArray allValuesAndRuns()
{
    QByteArray out;
    for (int i = 0; i < 256; ++i)
        out.append(char(i));
    for (int run = 1; run <= 5; ++run)
        out += 'a' + QByteArray(run, '\xff') + '\r' + '\0';
    return out + "\r\n\xff";
}

} // namespace

class TestTelnetCodec : public QObject
{
    Q_OBJECT
private slots:
    void dataDoublesEveryIac();
    void dataRoundTrip_data();
    void dataRoundTrip();
    void decodingIsTheSameInAnyPieces();
    void dataSentInPart_data();
    void dataSentInPart();
    void dataSentInPartAtEveryCut_data() { dataRoundTrip_data(); }
    void dataSentInPartAtEveryCut();
    void subnegotiationEnds_data();
    void subnegotiationEnds();
    void longSubnegotiationIsCut();

    void sessionAnswersSer2netGreeting();
    void sessionLearnsRefusal();
    void sessionRefusesOptionsItDoesNotWant();
    void sessionReadsTheSameInAnyPieces();
    void commandsOnTheWire();
    void serverMessages_data();
    void serverMessages();
    void serverAsksForSignature();
};

void TestTelnetCodec::dataDoublesEveryIac()
{
    QCOMPARE(Telnet::encodeData(hex("00ff41ffff0d0a"), true), hex("00ffff41ffffffff0d0a"));
    // Not binary: a CR goes as CR NUL.
    QCOMPARE(Telnet::encodeData(hex("410d0a0d"), false), hex("410d000a0d00"));
    QCOMPARE(Telnet::encodeData(QByteArray(), true), QByteArray());
}

void TestTelnetCodec::dataRoundTrip_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("binary") << true;
    QTest::newRow("not binary") << false;
}

void TestTelnetCodec::dataRoundTrip()
{
    QFETCH(bool, binary);
    const QByteArray data = allValuesAndRuns();
    const QByteArray wire = Telnet::encodeData(data, binary);
    QCOMPARE(wire.count('\xff'), 2 * data.count('\xff'));

    TelnetDecoder decoder;
    decoder.setPeerBinary(binary);
    QByteArray back;
    QList<Command> commands;
    decoder.feed(wire, &back, &commands);
    QCOMPARE(back, data);
    QVERIFY(commands.isEmpty());
}

// A socket that takes part of the encoded data: how many data bytes went, and
// the rest of a doubled byte that was cut.
void TestTelnetCodec::dataSentInPart_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("wireBytes");
    QTest::addColumn<int>("carried");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("nothing went") << hex("41ff42") << true << 0 << 0 << QByteArray();
    QTest::newRow("before the doubled byte") << hex("41ff42") << true << 1 << 1 << QByteArray();
    QTest::newRow("half of IAC IAC") << hex("41ff42") << true << 2 << 2 << hex("ff");
    QTest::newRow("all of IAC IAC") << hex("41ff42") << true << 3 << 2 << QByteArray();
    QTest::newRow("everything") << hex("41ff42") << true << 4 << 3 << QByteArray();
    QTest::newRow("half of CR NUL") << hex("0d0a") << false << 1 << 1 << hex("00");
    QTest::newRow("CR alone in binary") << hex("0d0a") << true << 1 << 1 << QByteArray();
    QTest::newRow("empty") << QByteArray() << true << 0 << 0 << QByteArray();
}

void TestTelnetCodec::dataSentInPart()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, binary);
    QFETCH(int, wireBytes);
    QFETCH(int, carried);
    QFETCH(QByteArray, rest);
    QByteArray gotRest("x");
    QCOMPARE(Telnet::dataBytesIn(data, binary, wireBytes, &gotRest), qsizetype(carried));
    QCOMPARE(gotRest, rest);
}

// Whatever part of the wire went, the data bytes it carries, encoded, are
// that part plus the rest still to go.
void TestTelnetCodec::dataSentInPartAtEveryCut()
{
    QFETCH(bool, binary);
    const QByteArray data = allValuesAndRuns() + "\r\r\xff\r";
    const QByteArray wire = Telnet::encodeData(data, binary);
    for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
        QByteArray rest;
        const qsizetype carried = Telnet::dataBytesIn(data, binary, cut, &rest);
        QVERIFY(rest.size() <= 1);
        QCOMPARE(Telnet::encodeData(data.first(carried), binary), wire.first(cut) + rest);
    }
}

void TestTelnetCodec::decodingIsTheSameInAnyPieces()
{
    const QByteArray data = allValuesAndRuns();
    QByteArray wire = Telnet::encodeData(data.left(100), true);
    wire += hex("fffb2c");                                  // IAC WILL COM-PORT-OPTION
    wire += Telnet::encodeData(data.mid(100, 100), true);
    wire += hex("fffa2c6500ffff4b00fff0");                  // a baud rate with a doubled 0xFF
    wire += hex("fff1");                                    // NOP
    wire += Telnet::encodeData(data.mid(200), true);

    TelnetDecoder whole;
    whole.setPeerBinary(true);
    QByteArray wholeData;
    QList<Command> wholeCommands;
    whole.feed(wire, &wholeData, &wholeCommands);

    TelnetDecoder bytewise;
    bytewise.setPeerBinary(true);
    QByteArray bytewiseData;
    QList<Command> bytewiseCommands;
    for (char c : wire)
        bytewise.feed(QByteArrayView(&c, 1), &bytewiseData, &bytewiseCommands);

    QCOMPARE(wholeData, data);
    QCOMPARE(bytewiseData, data);
    const QList<Command> expected{{Telnet::WILL, 44, {}}, {Telnet::SB, 44, hex("6500ff4b00")}, {241, 0, {}}};
    QCOMPARE(wholeCommands, expected);
    QCOMPARE(bytewiseCommands, expected);
}

void TestTelnetCodec::subnegotiationEnds_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<Command>>("commands");

    QTest::newRow("IAC SE") << hex("fffa2c6b30fff041") << hex("41") << QList<Command>{{Telnet::SB, 44, hex("6b30")}};
    QTest::newRow("empty") << hex("fffa2cfff0") << QByteArray() << QList<Command>{{Telnet::SB, 44, {}}};
    // A command inside ends it unfinished; the command still counts.
    QTest::newRow("command inside") << hex("fffa2c6bfffb0341") << hex("41") << QList<Command>{{Telnet::WILL, 3, {}}};
    QTest::newRow("SE alone is nothing") << hex("41fff042") << hex("4142") << QList<Command>{};
    QTest::newRow("unfinished at the end") << hex("fffa2c6b") << QByteArray() << QList<Command>{};
}

void TestTelnetCodec::subnegotiationEnds()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, data);
    QFETCH(QList<Command>, commands);

    TelnetDecoder decoder;
    decoder.setPeerBinary(true);
    QByteArray gotData;
    QList<Command> gotCommands;
    decoder.feed(wire, &gotData, &gotCommands);
    QCOMPARE(gotData, data);
    QCOMPARE(gotCommands, commands);
}

void TestTelnetCodec::longSubnegotiationIsCut()
{
    TelnetDecoder decoder;
    QByteArray data;
    QList<Command> commands;
    decoder.feed(hex("fffa2c64"), &data, &commands);
    const QByteArray chunk(4096, 'x');
    for (int i = 0; i < 256; ++i)
        decoder.feed(chunk, &data, &commands);
    decoder.feed(hex("fff041"), &data, &commands);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0].payload.size(), TelnetDecoder::maxPayload);
    QCOMPARE(data, QByteArray("A"));
}

void TestTelnetCodec::sessionAnswersSer2netGreeting()
{
    Rfc2217Session session;
    // WILL COM-PORT-OPTION, WILL BINARY, WILL SGA; DO BINARY, DO SGA.
    QCOMPARE(session.start(), hex("fffb2c" "fffb00" "fffb03" "fffd00" "fffd03"));
    QCOMPARE(session.comPort(), Rfc2217Session::ComPort::Pending);

    // ser2net 4.3's opening, as it comes: WILL SGA, DO SGA, WILL ECHO,
    // DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT-OPTION.
    session.feed(hex("fffb03fffd03fffb01fffe01fffd00fffb00fffd2c"));
    // The one thing to answer: no echo from the server.
    QCOMPARE(session.takeReplies(), hex("fffe01"));
    QCOMPARE(session.comPort(), Rfc2217Session::ComPort::Accepted);
    QVERIFY(session.sendsBinary());
    QVERIFY(session.receivesBinary());
    QCOMPARE(session.encodeData(hex("0dff")), hex("0dffff"));

    // Asked again, nothing changes, so nothing is answered.
    session.feed(hex("fffd03fffb00"));
    QCOMPARE(session.takeReplies(), QByteArray());
}

void TestTelnetCodec::sessionLearnsRefusal()
{
    Rfc2217Session session;
    (void)session.start();
    session.feed(hex("fffe2c" "fffe00" "fffc00"));   // DONT COM-PORT-OPTION, DONT BINARY, WONT BINARY
    QCOMPARE(session.comPort(), Rfc2217Session::ComPort::Refused);
    QVERIFY(!session.sendsBinary());
    QVERIFY(!session.receivesBinary());
    QCOMPARE(session.takeReplies(), QByteArray());
    // Without binary both ways, a CR goes as CR NUL, and CR NUL comes back as CR.
    QCOMPARE(session.encodeData(hex("0d0a")), hex("0d000a"));
    session.feed(hex("0d00410d0a"));
    QCOMPARE(session.takeData(), hex("410d0a").prepend('\r'));
}

void TestTelnetCodec::sessionRefusesOptionsItDoesNotWant()
{
    Rfc2217Session session;
    (void)session.start();
    session.feed(hex("fffd18" "fffb1f" "fffb2c"));   // DO TERMINAL-TYPE, WILL NAWS, WILL COM-PORT-OPTION
    QCOMPARE(session.takeReplies(), hex("fffc18" "fffe1f" "fffe2c"));
    // Agreed, then taken back: the change is answered once.
    session.feed(hex("fffd00" "fffe00"));
    QCOMPARE(session.takeReplies(), hex("fffc00"));
}

// Binary agreed in the middle of the stream holds from the byte after it,
// wherever the stream was cut.
void TestTelnetCodec::sessionReadsTheSameInAnyPieces()
{
    // CR NUL before WILL BINARY is a CR; after it, two bytes.
    const QByteArray wire = hex("0d00" "fffb00" "0d00ffff" "fffc00" "0d00");
    const QByteArray expected = hex("0d" "0d00ff" "0d");
    for (qsizetype piece : {wire.size(), qsizetype(1), qsizetype(2), qsizetype(3)}) {
        Rfc2217Session session;
        (void)session.start();
        for (qsizetype at = 0; at < wire.size(); at += piece)
            session.feed(QByteArrayView(wire).sliced(at, qMin(piece, wire.size() - at)));
        QCOMPARE(session.takeData().toHex(), expected.toHex());
    }
}

void TestTelnetCodec::commandsOnTheWire()
{
    QCOMPARE(Rfc2217Session::baudRate(19200), hex("fffa2c01" "00004b00" "fff0"));
    // 65535 has two bytes 0xFF, each doubled.
    QCOMPARE(Rfc2217Session::baudRate(65535), hex("fffa2c01" "0000ffffffff" "fff0"));
    QCOMPARE(Rfc2217Session::command(Rfc2217Session::SetControl, 8), hex("fffa2c0508fff0"));
    QCOMPARE(Rfc2217Session::command(Rfc2217Session::SetModemStateMask, 0xff), hex("fffa2c0bfffffff0"));
    QCOMPARE(Rfc2217Session::command(Rfc2217Session::Signature, QByteArrayView("ab")), hex("fffa2c006162fff0"));
}

void TestTelnetCodec::serverMessages_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QList<Event>>("events");

    QTest::newRow("baud") << hex("fffa2c650001c200fff0") << QList<Event>{{Event::Confirmed, 1, 115200}};
    QTest::newRow("baud with 0xFF") << hex("fffa2c650000ffffffff" "fff0") << QList<Event>{{Event::Confirmed, 1, 65535}};
    QTest::newRow("data size") << hex("fffa2c6607fff0") << QList<Event>{{Event::Confirmed, 2, 7}};
    QTest::newRow("parity") << hex("fffa2c6703fff0") << QList<Event>{{Event::Confirmed, 3, 3}};
    QTest::newRow("stop size") << hex("fffa2c6803fff0") << QList<Event>{{Event::Confirmed, 4, 3}};
    QTest::newRow("control") << hex("fffa2c6908fff0") << QList<Event>{{Event::Confirmed, 5, 8}};
    QTest::newRow("line state") << hex("fffa2c6a04fff0") << QList<Event>{{Event::LineState, 6, 4}};
    QTest::newRow("modem state 0xFF") << hex("fffa2c6bfffffff0") << QList<Event>{{Event::ModemState, 7, 255}};
    QTest::newRow("suspend, resume") << hex("fffa2c6cfff0fffa2c6dfff0")
                                     << QList<Event>{{Event::Suspend, 8, 0}, {Event::Resume, 9, 0}};
    QTest::newRow("mask answers") << hex("fffa2c6e1efff0fffa2c6ffffffff0")
                                  << QList<Event>{{Event::Confirmed, 10, 0x1e}, {Event::Confirmed, 11, 255}};
    QTest::newRow("short baud is dropped") << hex("fffa2c650001fff0") << QList<Event>{};
    QTest::newRow("long data size is dropped") << hex("fffa2c660708fff0") << QList<Event>{};
    QTest::newRow("client codes are not answers") << hex("fffa2c0108000000fff0fffa2c0207fff0") << QList<Event>{};
    QTest::newRow("other option") << hex("fffa186507fff0") << QList<Event>{};
    QTest::newRow("server signature") << hex("fffa2c6473657232fff0") << QList<Event>{};
}

void TestTelnetCodec::serverMessages()
{
    QFETCH(QByteArray, wire);
    QFETCH(QList<Event>, events);

    Rfc2217Session session;
    (void)session.start();
    session.feed(hex("41") + wire + hex("42"));
    QCOMPARE(session.takeEvents(), events);
    QCOMPARE(session.takeData(), QByteArray("AB"));
    QCOMPARE(session.takeReplies(), QByteArray());
}

void TestTelnetCodec::serverAsksForSignature()
{
    Rfc2217Session session;
    (void)session.start();
    session.feed(hex("fffa2c64fff0"));
    QCOMPARE(session.takeReplies(), hex("fffa2c00") + "Velmora II" + hex("fff0"));
}

QTEST_GUILESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
