#include "display/receivepipeline.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "base/terminaloptions.h"
#include "display/hextokens.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "transfer/commlog.h"

#include <algorithm>

ReceivePipeline::ReceivePipeline(PaneRenderer &renderer, CommLog &log, Prompts &prompts,
                                 const TerminalOptions &options)
    : m_renderer(renderer), m_log(log), m_prompts(prompts), m_options(options)
{
}

void ReceivePipeline::showReceived(const QByteArray &received)
{
    showReceivedAt(received, m_renderer.clock() ? m_renderer.clock()->nowNs() : 0);
}

void ReceivePipeline::showReceivedAt(const QByteArray &received, qint64 ns)
{
    m_renderer.cutRightPane();
    m_renderer.rightPane().moveCaretToEnd();

    QByteArray block = received;
    if (m_options.deleteLineFeeds)
        block.replace("\n", "");
    if (m_options.appendLineFeeds)
        block.replace("\r", "\r\n");

    m_reader.setOptions({m_options.hexSelected, m_options.ansiColours && !m_options.hexSelected,
                         m_options.utf8 && !m_options.hexSelected});
    if (m_options.ansiColours || m_options.utf8 || m_reader.held() > 0 || m_renderer.clock() || m_frames.gap() != HexFrameSplitter::Gap::Off)
        showRead(m_reader.read(block), ns);
    else
        m_renderer.renderReceived(block);
    if (!m_renderer.rightPane().isEmpty())
        m_renderer.alignPanes();
    logBlock(block);
    m_renderer.rightPane().moveCaretToEnd();
}

void ReceivePipeline::showRead(const StyledText &shown, qint64 ns)
{
    PaneText &right = m_renderer.rightPane();
    if (m_options.hexSelected && m_frames.startsFrame(ns, shown.text.size()) && !right.isEmpty()
        && !right.text().endsWith("\r\n"))
        right.append("\r\n");
    const qint64 from = right.end();
    m_renderer.renderReceived(shown);
    if (m_renderer.clock() && right.end() > from)
        right.times().stamp(from, right.end(), ns / 1000);
}

void ReceivePipeline::finish()
{
    m_frames.reset();
    const StyledText rest = m_reader.finish();
    if (!rest.isEmpty())
        showRead(rest, m_renderer.clock() ? m_renderer.clock()->nowNs() : 0);
}

void ReceivePipeline::logBlock(const QByteArray &block)
{
    // A failed write asks its question inside; blocks that come meanwhile
    // wait in order behind it.
    m_log.append(block);
}
