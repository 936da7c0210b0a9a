/*
 * Shows a fault's box through the prompts and, while that box's modal wait runs, turns each repeat
 * fault of the same kind into new text for the open box.
 */
#include "app/faultboxes.h"

std::optional<Prompts::Answer> FaultBoxes::show(const QString &kind, const QString &text, Prompts::Icon icon,
                                                Prompts::Buttons buttons, const QString &title,
                                                const MoreText &more)
{
    // Reached again from inside the message() call below while its box waits; the first text gains
    // a blank line and, for example, "and 2 more parity errors".
    if (auto it = m_open.find(kind); it != m_open.end()) {
        ++it->more;
        const QString next = it->first + QStringLiteral("\r\n\r\n") + it->moreText(it->more);
        m_prompts.retextMessage(it->text, next);
        it->text = next;
        return std::nullopt;
    }
    // The entry must exist before message() starts waiting and goes once it returns, so the next
    // fault opens a fresh box counted from zero.
    m_open.insert(kind, Open{text, text, 0, more});
    const Prompts::Answer answer = m_prompts.message(text, icon, buttons, title);
    m_open.remove(kind);
    return answer;
}
