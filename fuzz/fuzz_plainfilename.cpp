// A file name from the far end becomes a plain name in the download folder,
// whatever its bytes: no folder, not "." or "..", no control or format
// character, not hidden, not empty, no longer than the system allows; and
// reducing it again changes nothing.
#include "fuzzcheck.h"
#include "transfer/plainfilename.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray far(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QString name = plainFileName(far);
    FUZZ_CHECK(!name.isEmpty());
    FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."));
    FUZZ_CHECK(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)));
    FUZZ_CHECK(!name.startsWith(u'.'));
    FUZZ_CHECK(name.toUtf8().size() <= maxNameBytes);
    for (QChar c : name)
        FUZZ_CHECK(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format);
    FUZZ_CHECK(plainFileName(name.toUtf8()) == name);
    FUZZ_CHECK(keepBothName(name, 12345).toUtf8().size() <= maxNameBytes);
    return 0;
}
