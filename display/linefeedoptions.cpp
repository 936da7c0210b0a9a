/*
 * Deleting runs first, so the LFs that appending then puts after each CR are kept.
 */
#include "display/linefeedoptions.h"

#include "base/terminaloptions.h"

QByteArray applyLineFeedOptions(QByteArray block, const TerminalOptions &options)
{
    if (options.deleteLineFeeds)
        block.replace("\n", "");
    if (options.appendLineFeeds)
        block.replace("\r", "\r\n");
    return block;
}
