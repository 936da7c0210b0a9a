#pragma once

#include "base/prompts.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// Keeps to one message box per kind of fault at a time. A fault whose kind
// has its box open opens no further box (boxes would stack, each a modal
// wait inside the one before): it is counted, and the open box's text says
// how many came meanwhile. Once the box is closed, the next fault of the
// kind opens a box again, its count from zero.
class FaultBoxes
{
public:
    explicit FaultBoxes(Prompts &prompts) : m_prompts(prompts) {}

    // The line added to a box's text for count later faults, for example
    // "and 299 more framing errors".
    using MoreText = std::function<QString(int count)>;

    // Shows text in a box unless a box of kind is open; then counts one more
    // fault and gives the open box its new text. The answer, or nothing when
    // the fault was only counted.
    std::optional<Prompts::Answer> show(const QString &kind, const QString &text, Prompts::Icon icon,
                                        Prompts::Buttons buttons, const QString &title, const MoreText &more);

    bool isOpen(const QString &kind) const { return m_open.contains(kind); }
    // Faults of kind counted while its box is open; 0 when none is.
    int moreCount(const QString &kind) const { return m_open.value(kind).more; }

private:
    struct Open {
        QString text;    // as the box shows it now
        QString first;   // the first fault's text
        int more = 0;
        MoreText moreText;
    };

    Prompts &m_prompts;
    QHash<QString, Open> m_open;
};
