/*
 * Looks up a code point's column width in a table of ranges sorted by their first code point.
 */
#include "display/unicodewidth.h"

#include "display/unicodewidthranges.h"

#include <algorithm>
#include <iterator>

int unicodeColumns(char32_t cp)
{
    using namespace UnicodeWidthRanges;
    // Below the first combining mark every code point takes one column.
    if (cp < 0x300)
        return 1;
    const Range *end = std::end(ranges);
    // Finds the first range that starts above cp, so the range before it is the only one that can
    // hold cp.
    const Range *r = std::upper_bound(std::begin(ranges), end, cp,
                                      [](char32_t c, const Range &range) { return c < range.first; });
    if (r == std::begin(ranges))
        return 1;
    --r;
    return cp <= r->last ? r->columns : 1;
}

const char *unicodeWidthVersion()
{
    return UnicodeWidthRanges::unicodeVersion;
}
