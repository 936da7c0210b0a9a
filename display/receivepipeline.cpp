#include "display/receivepipeline.h"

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
    m_renderer.cutRightPane();
    m_renderer.rightPane().moveCaretToEnd();

    QByteArray block = received;
    if (m_options.deleteLineFeeds)
        block.replace("\n", "");
    if (m_options.appendLineFeeds)
        block.replace("\r", "\r\n");

    m_renderer.renderReceived(block);
    if (!m_renderer.rightPane().isEmpty())
        m_renderer.alignPanes();
    logBlock(block);
    m_renderer.rightPane().moveCaretToEnd();
}

void ReceivePipeline::logBlock(const QByteArray &block)
{
    // A failed write asks its question inside; blocks that come meanwhile
    // wait in order behind it.
    m_log.append(block);
}
