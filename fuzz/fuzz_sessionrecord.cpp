// Fuzz target for the session record's reader: any line either is refused
// with a reason or reads into an entry that writes back as a line which
// reads into the same entry again.
#include "transfer/sessionjson.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char *>(data), qsizetype(size));
    SessionEntry entry;
    const Result r = parseJsonLine(line, &entry);
    if (!r) {
        if (r.error().isEmpty())
            std::abort();
        return 0;
    }
    WallTimeText wall;
    QByteArray written;
    appendJsonLine(written, entry, wall);
    SessionEntry again;
    if (!parseJsonLine(written, &again))
        std::abort();
    QByteArray rewritten;
    appendJsonLine(rewritten, again, wall);
    if (rewritten != written)
        std::abort();
    return 0;
}
