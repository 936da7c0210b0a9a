// HEX tokens: every text, every byte value among them, comes back from its
// tokens as it was; any text read as tokens gives no more characters than it
// has, and reads the same again once written as tokens.

#include "display/hextokens.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    static const bool everyByte = [] {
        QByteArray all;
        for (int v = 0; v < 256; ++v)
            all += char(v);
        const QByteArray tokens = toHex(all);
        FUZZ_CHECK(tokens.size() == 4 * 256);
        FUZZ_CHECK(tokensToText(tokens) == all);
        FUZZ_CHECK(tokens.startsWith("<00><01>") && tokens.endsWith("<FE><FF>"));
        return true;
    }();
    (void)everyByte;

    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray tokens = toHex(text);
    FUZZ_CHECK(tokens.size() == 4 * text.size());
    FUZZ_CHECK(tokensToText(tokens) == text);
    for (qsizetype i = 0; i < tokens.size(); i += 4) {
        FUZZ_CHECK(tokens.at(i) == '<' && tokens.at(i + 3) == '>');
        const uchar v = uchar(text.at(i / 4));
        FUZZ_CHECK(16 * hexDigitValue(tokens.at(i + 1)) + hexDigitValue(tokens.at(i + 2)) == v);
    }

    const QByteArray read = tokensToText(text);
    FUZZ_CHECK(read.size() <= text.size());
    FUZZ_CHECK(tokensToText(toHex(read)) == read);
    return 0;
}
