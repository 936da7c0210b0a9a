// ZMODEM frames: the decoder reading any bytes gives the same frames whole
// or cut in two, and never a subpacket longer than its bound; and any bytes
// sent as a subpacket, in either CRC, escaped or not, come back unchanged.
// The first input byte says where the rest is cut.
#include "fuzzcheck.h"
#include "transfer/zmodemdecoder.h"
#include "transfer/zmodemencoder.h"

namespace {

struct Items : ZmodemDecoder::Handler
{
    QList<QByteArray> items;
    void header(const Zmodem::Header &h) override
    {
        QByteArray item("h");
        item.append(char(h.type));
        for (quint8 b : h.bytes)
            item.append(char(b));
        item.append(char(h.encoding));
        items << item;
    }
    void data(QByteArrayView bytes, char end) override
    {
        FUZZ_CHECK(bytes.size() <= Zmodem::maxSubpacket);
        items << QByteArray("d") + end + bytes.toByteArray();
    }
    void damaged(const QString &why) override { items << "x" + why.toUtf8(); }
    void aborted() override { items << "a"; }
    void skipped(char c) override { items << QByteArray("s") + c; }
};

QList<QByteArray> decode(const QList<QByteArrayView> &pieces, bool escaped)
{
    ZmodemDecoder decoder;
    decoder.setControlsEscaped(escaped);
    Items items;
    for (QByteArrayView p : pieces)
        decoder.feed(p, items);
    return items.items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzInput input(bytes, size);
    const uint8_t where = input.take();
    const QByteArray line = input.rest();
    const qsizetype cut = line.isEmpty() ? 0 : qsizetype(where) * line.size() / 255;
    for (bool escaped : {false, true}) {
        const QList<QByteArray> whole = decode({line}, escaped);
        const QList<QByteArray> pieces = decode({QByteArrayView(line).first(cut), QByteArrayView(line).sliced(cut)}, escaped);
        FUZZ_CHECK(whole == pieces);
    }

    const QByteArray data = line.left(Zmodem::maxSubpacket);
    for (int mode = 0; mode < 4; ++mode) {
        const bool crc32 = mode & 1;
        const bool escaped = mode & 2;
        ZmodemEncoder encoder;
        encoder.setEscapeControls(escaped);
        QByteArray wire;
        encoder.binaryHeader(wire, Zmodem::Header::at(Zmodem::ZDATA, where), crc32);
        encoder.subpacket(wire, data, Zmodem::ZCRCW, crc32);
        const QList<QByteArray> items = decode({wire}, escaped);
        FUZZ_CHECK(items.size() == 2);
        FUZZ_CHECK(items[1] == QByteArray("d") + Zmodem::ZCRCW + data);
    }
    return 0;
}
