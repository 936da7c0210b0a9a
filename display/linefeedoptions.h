#pragma once

#include <QByteArray>

struct TerminalOptions;

// What the RS232 menu's line-feed options do to a received block: "Delete
// Line Feeds" removes every LF, then "Append CR with Linefeeds" puts an LF
// after every CR. The panes, the log and the plot all read the block so.
QByteArray applyLineFeedOptions(QByteArray block, const TerminalOptions &options);
