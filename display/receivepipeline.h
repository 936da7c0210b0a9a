#pragma once

#include "display/paneinterfaces.h"
#include "display/panerenderer.h"

#include <QByteArray>
#include <QByteArrayView>

class CommLog;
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

    static constexpr qsizetype cutAbove = PaneRenderer::rightCutAbove;   // a longer right pane is cut...
    static constexpr qsizetype cutCount = PaneRenderer::rightCutCount;   // ...by this many characters at its start

private:
    void logBlock(const QByteArray &block);

    PaneRenderer &m_renderer;
    CommLog &m_log;
    Prompts &m_prompts;
    const TerminalOptions &m_options;
};
