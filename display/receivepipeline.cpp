#include "display/receivepipeline.h"

#include "base/prompts.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "transfer/commlog.h"

ReceivePipeline::ReceivePipeline(PaneRenderer &renderer, CommLog &log, Prompts &prompts)
    : m_renderer(renderer), m_log(log), m_prompts(prompts)
{
}

void ReceivePipeline::setLineFeedOptions(std::function<bool()> deleteLineFeeds, std::function<bool()> appendLineFeeds)
{
    m_deleteLineFeeds = std::move(deleteLineFeeds);
    m_appendLineFeeds = std::move(appendLineFeeds);
}

void ReceivePipeline::showReceived(const QByteArray &received)
{
    m_renderer.cutRightPane();
    m_renderer.rightPane().moveCaretToEnd();

    QByteArray block = received;
    if (m_deleteLineFeeds && m_deleteLineFeeds())
        block.replace("\n", "");
    if (m_appendLineFeeds && m_appendLineFeeds())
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
