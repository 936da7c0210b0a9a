// The remote-port session's reading of what a server sends: any bytes, in
// any pieces. The first input byte says where the rest is cut in two; the
// session must find the same data, answers and events in two pieces as in
// one, never keep more of a subnegotiation than its bound, and data sent
// through the encoder must come back unchanged; cut where the first byte
// says, the encoded data's first part carries data bytes whose encoding is
// that part and the rest of one doubled byte.
#include "serial/rfc2217session.h"
#include "serial/telnetcodec.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Seen {
    QByteArray data;
    QByteArray replies;
    QList<Rfc2217Session::Event> events;
    Rfc2217Session::ComPort comPort;
    bool binaryIn;
    bool binaryOut;
    bool operator==(const Seen &) const = default;
};

Seen run(const QByteArray &wire, qsizetype cut)
{
    Rfc2217Session session;
    (void)session.start();
    session.feed(QByteArrayView(wire).first(cut));
    session.feed(QByteArrayView(wire).sliced(cut));
    return {session.takeData(), session.takeReplies(), session.takeEvents(), session.comPort(),
            session.receivesBinary(), session.sendsBinary()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray wire(reinterpret_cast<const char *>(bytes) + 1, qsizetype(size - 1));
    const qsizetype cut = wire.isEmpty() ? 0 : bytes[0] % (wire.size() + 1);

    const Seen whole = run(wire, 0);
    const Seen pieces = run(wire, cut);
    if (!(whole == pieces))
        std::abort();

    // Port data through the encoder and the decoder, in both modes.
    for (bool binary : {true, false}) {
        TelnetDecoder decoder;
        decoder.setPeerBinary(binary);
        QByteArray back;
        QList<TelnetDecoder::Command> commands;
        const QByteArray encoded = Telnet::encodeData(wire, binary);
        decoder.feed(encoded, &back, &commands);
        if (back != wire || !commands.isEmpty())
            std::abort();
        const qsizetype sent = encoded.isEmpty() ? 0 : bytes[0] % (encoded.size() + 1);
        QByteArray rest;
        const qsizetype carried = Telnet::dataBytesIn(wire, binary, sent, &rest);
        if (rest.size() > 1 || Telnet::encodeData(QByteArrayView(wire).first(carried), binary) != encoded.first(sent) + rest)
            std::abort();
    }

    TelnetDecoder raw;
    QByteArray data;
    QList<TelnetDecoder::Command> commands;
    raw.feed(wire, &data, &commands);
    for (const TelnetDecoder::Command &c : commands) {
        if (c.payload.size() > TelnetDecoder::maxPayload)
            std::abort();
    }
    return 0;
}
