#pragma once

#include "display/paneinterfaces.h"

#include <QByteArray>
#include <QByteArrayView>

class CommLog;
class PaneRenderer;
class Prompts;
struct TerminalOptions;

// The road of every received block: keep the right pane from growing without
// end, apply the line-feed options, show the block, level the panes and
// append the block to the log.
class ReceivePipeline : public ReceiveSink
{
public:
    // "Delete Line Feeds" and "Append CR with Linefeeds" are read from
    // options at every block.
    ReceivePipeline(PaneRenderer &renderer, CommLog &log, Prompts &prompts, const TerminalOptions &options);

    void showReceived(const QByteArray &block) override;

    static constexpr qsizetype cutAbove = 16000;   // a longer right pane is cut...
    static constexpr qsizetype cutCount = 4096;    // ...by this many characters at its start, until it is not

private:
    // How many characters to cut from the start of the right pane before a
    // block; in HEX the cut ends between two tokens.
    static qsizetype cutLength(QByteArrayView pane, bool hex);
    void logBlock(const QByteArray &block);

    PaneRenderer &m_renderer;
    CommLog &m_log;
    Prompts &m_prompts;
    const TerminalOptions &m_options;
};
