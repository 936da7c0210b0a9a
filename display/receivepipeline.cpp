#include "display/receivepipeline.h"

#include "base/prompts.h"
#include "display/hextokens.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "transfer/commlog.h"

#include <algorithm>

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
    PaneText &pane = m_renderer.rightPane();
    pane.cutFront(cutLength(pane.text(), m_renderer.hexSelected()));
    pane.moveCaretToEnd();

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

qsizetype ReceivePipeline::cutLength(QByteArrayView pane, bool hex)
{
    // Cut by cutCount as often as it takes to bring the pane down to cutAbove
    // (a block in HEX adds four characters a byte, more than one cut takes
    // away), all in one go.
    qsizetype cut = 0;
    while (pane.size() - cut > cutAbove) {
        cut += cutCount;
        if (hex)
            cut = tokenBoundaryAtOrAfter(pane, cut);
    }
    return std::min(cut, pane.size());
}

void ReceivePipeline::logBlock(const QByteArray &block)
{
    if (!m_log.isLogOpen())
        return;
    // The box below lets other handlers run: the log may be closed, or closed
    // and another one opened, before the user answers. Retry and Cancel then
    // act only on the log this block was meant for.
    const quint64 session = m_log.session();
    QByteArrayView rest = block;
    for (;;) {
        qint64 written = 0;
        const Result r = m_log.write(rest, &written);
        if (r.ok())
            return;
        rest = rest.sliced(written);
        const Prompts::Answer answer =
            m_prompts.message(r.error(), Prompts::Icon::Error, Prompts::Buttons::RetryCancel, applicationTitle());
        const bool sameLog = m_log.isLogOpen() && m_log.session() == session;
        if (answer == Prompts::Answer::Retry && sameLog)
            continue;
        if (answer != Prompts::Answer::Retry && sameLog)
            m_log.closeLog();
        return;
    }
}
