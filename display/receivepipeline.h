#pragma once

#include "display/paneinterfaces.h"
#include "display/hexframesplitter.h"
#include "display/panerenderer.h"
#include "display/receivedtextreader.h"

#include <QByteArray>
#include <QByteArrayView>

class CommLog;
class Prompts;
struct TerminalOptions;

// The road of every received block: keep the right pane from growing without
// end, apply the line-feed options, show the block, level the panes and
// append the block to the log.
//
// With ANSI Colours on, escape sequences are read into the right pane's
// colours before the backspace rule (a sequence cut between two blocks is
// read whole); with the renderer's clock, each block's characters get the block's time
// for the time column; in HEX mode with HEX Frames on, a block after the line
// was quiet for the gap starts a row of its own. The log gets each block after
// the line-feed options and before the reading for the pane: escape
// sequences and invalid UTF-8 stay as they came, and never HEX tokens. Only
// the session record keeps the bytes exactly as received.
class ReceivePipeline : public ReceiveSink
{
public:
    // "Delete Line Feeds" and "Append CR with Linefeeds" are read from
    // options at every block.
    ReceivePipeline(PaneRenderer &renderer, CommLog &log, Prompts &prompts, const TerminalOptions &options);

    void showReceived(const QByteArray &block) override;
    void showReceivedAt(const QByteArray &block, qint64 clockNs) override;

    // Where HEX rows break by silence; its gap and line are set from outside.
    HexFrameSplitter &frames() { return m_frames; }
    // The port closed: what is held back shows now, and the next block
    // starts a HEX row.
    void finish();

    static constexpr qsizetype cutAbove = PaneRenderer::rightCutAbove;   // a longer right pane is cut...
    static constexpr qsizetype cutCount = PaneRenderer::rightCutCount;   // ...by this many characters at its start

private:
    void logBlock(const QByteArray &block);
    template <typename Text>
    void show(const Text &text, qsizetype size, qint64 ns);

    PaneRenderer &m_renderer;
    CommLog &m_log;
    Prompts &m_prompts;
    const TerminalOptions &m_options;
    ReceivedTextReader m_reader;
    HexFrameSplitter m_frames;
};
