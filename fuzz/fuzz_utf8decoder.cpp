// UTF-8 reading: every byte belongs to exactly one character or is an
// invalid byte that keeps its value; a valid character is the encoding of
// its code point; read in pieces, the text handed on splits no character,
// loses no byte and reads as the whole does; boundaries, the
// start of the character before a position and the column count agree with
// the reading.

#include "display/utf8decoder.h"
#include "display/utf8text.h"
#include "fuzzcheck.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput in(data, size);
    const uint8_t a = in.take();
    const uint8_t b = in.take();
    const QByteArray bytes = in.rest();

    const QList<Utf8::Char> chars = Utf8::decode(bytes);
    QSet<qsizetype> starts;
    qsizetype pos = 0;
    qsizetype columns = 0;
    for (const Utf8::Char &c : chars) {
        starts.insert(pos);
        FUZZ_CHECK(c.length >= 1 && c.length <= 4 && pos + c.length <= bytes.size());
        if (c.valid) {
            FUZZ_CHECK(Utf8::encode(c.value) == bytes.mid(pos, c.length));
        } else {
            FUZZ_CHECK(c.length == 1 && c.value == uchar(bytes[pos]));
        }
        FUZZ_CHECK(c.columns() >= 0 && c.columns() <= 2);
        FUZZ_CHECK(Utf8::startBefore(bytes, pos + c.length) == pos);
        columns += c.columns();
        pos += c.length;
    }
    FUZZ_CHECK(pos == bytes.size());
    FUZZ_CHECK(Utf8::columns(bytes) == columns);
    for (qsizetype p = 0; p <= bytes.size(); ++p) {
        const qsizetype boundary = Utf8::boundaryAtOrAfter(bytes, p);
        FUZZ_CHECK(boundary >= p && boundary <= bytes.size());
        FUZZ_CHECK(boundary == bytes.size() || starts.contains(boundary));
        FUZZ_CHECK(boundary - p <= 3);
    }
    const qsizetype tail = Utf8::incompleteTail(bytes);
    FUZZ_CHECK(tail >= 0 && tail <= 3);

    // Three reads cut at two places, then the end.
    const qsizetype n = bytes.size();
    const qsizetype first = n ? a % (n + 1) : 0;
    const qsizetype second = first + (n - first ? b % (n - first + 1) : 0);
    Utf8Decoder decoder;
    QList<QByteArray> pieces;
    pieces << decoder.feed(QByteArrayView(bytes).first(first));
    pieces << decoder.feed(QByteArrayView(bytes).sliced(first, second - first));
    const QByteArray last = decoder.feed(QByteArrayView(bytes).sliced(second));
    FUZZ_CHECK(decoder.held().size() == tail);
    pieces << last << decoder.finish().text;
    QByteArray joined;
    QList<Utf8::Char> read;
    // No character is split between two pieces: each reads on its own as
    // in the whole (a piece may end in the start of a sequence that the
    // byte after it already broke off).
    for (const QByteArray &piece : pieces) {
        joined += piece;
        read += Utf8::decode(piece);
    }
    FUZZ_CHECK(joined == bytes);
    FUZZ_CHECK(read == chars);
    return 0;
}
