#include "display/receivepipeline.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "base/terminaloptions.h"
#include "display/hextokens.h"
#include "display/linefeedoptions.h"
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

    const QByteArray block = applyLineFeedOptions(received, m_options);

    m_reader.setOptions({m_options.hexSelected, m_options.ansiColours && !m_options.hexSelected,
                         m_options.utf8 && !m_options.hexSelected});
    // Text that needs no reading (no colours, no UTF-8, nothing held from
    // the last block) goes to the pane as it is, without a styled copy.
    if (m_options.ansiColours || m_options.utf8 || m_reader.held() > 0) {
        const StyledText shown = m_reader.read(block);
        show(shown, shown.text.size(), ns);
    } else {
        show(block, block.size(), ns);
    }
    if (!m_renderer.rightPane().isEmpty())
        m_renderer.alignPanes();
    logBlock(block);
    m_renderer.rightPane().moveCaretToEnd();
}

// Text read at ns (size bytes of it) into the right pane: in HEX with frames
// on, after a quiet gap on a new row; the characters it adds carry its time.
template <typename Text>
void ReceivePipeline::show(const Text &text, qsizetype size, qint64 ns)
{
    PaneText &right = m_renderer.rightPane();
    if (m_options.hexSelected && m_frames.startsFrame(ns, size) && !right.isEmpty()
        && !right.text().endsWith("\r\n"))
        right.append("\r\n");
    const qint64 from = right.end();
    m_renderer.renderReceived(text);
    if (m_renderer.clock() && right.end() > from)
        right.times().stamp(from, right.end(), ns / 1000);
}

void ReceivePipeline::finish()
{
    m_frames.reset();
    const StyledText rest = m_reader.finish();
    if (rest.isEmpty())
        return;
    show(rest, rest.text.size(), m_renderer.clock() ? m_renderer.clock()->nowNs() : 0);
}

void ReceivePipeline::logBlock(const QByteArray &block)
{
    // A failed write asks its question inside; blocks that come meanwhile
    // wait in order behind it.
    m_log.append(block);
}
