// The port settings text: any text either parses or is refused with a short
// message; a parsed text reads back in the port's form and parses to the
// same settings; the dialog's reading of a read-back text selects entries
// that build the same settings again.

#include "fuzzcheck.h"
#include "serial/linesettings.h"
#include "serial/portproperties.h"
#include "settings/portsettingstext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput in(data, size);
    const bool latin1 = in.take() & 1;
    const QByteArray bytes = in.rest();
    const QString text = latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);

    QString error;
    const std::optional<LineSettings> line = LineSettings::parse(text, &error);
    PortProperties props;
    const Result set = props.setSettings(text);
    FUZZ_CHECK(set.ok() == line.has_value());
    if (!line) {
        FUZZ_CHECK(!error.isEmpty() && error.size() < 400);
        FUZZ_CHECK(set.error() == error);
    } else {
        const QString back = line->text();
        FUZZ_CHECK(back == back.toLower());
        const std::optional<LineSettings> again = LineSettings::parse(back);
        FUZZ_CHECK(again && *again == *line);
        FUZZ_CHECK(props.line() == *line);
        FUZZ_CHECK(line->bitsPerByte() >= 6.0 && line->bitsPerByte() <= 12.0);
    }

    const PortSettingsText::Selection sel = PortSettingsText::parse(text);
    FUZZ_CHECK(sel.speed >= -1 && sel.speed < PortSettingsText::speeds().size());
    FUZZ_CHECK(sel.parity >= -1 && sel.parity < PortSettingsText::parities().size());
    FUZZ_CHECK(sel.dataBits >= -1 && sel.dataBits < PortSettingsText::dataBits().size());
    FUZZ_CHECK(sel.stopBits >= -1 && sel.stopBits < PortSettingsText::stopBits().size());
    if (sel.speed >= 0 && sel.parity >= 0 && sel.dataBits > 0 && sel.stopBits >= 0) {
        const QString built = PortSettingsText::build(PortSettingsText::speeds()[sel.speed],
                                                       PortSettingsText::parities()[sel.parity],
                                                       PortSettingsText::dataBits()[sel.dataBits],
                                                       PortSettingsText::stopBits()[sel.stopBits]);
        const std::optional<LineSettings> fromDialog = LineSettings::parse(built);
        FUZZ_CHECK(fromDialog.has_value());
        FUZZ_CHECK(fromDialog->text() == text);
    }
    return 0;
}
