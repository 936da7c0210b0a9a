#include "display/receiver.h"

#include "base/clock.h"
#include "display/paneinterfaces.h"
#include "display/receivetap.h"
#include "transfer/sessiontap.h"

#include <algorithm>

Receiver::Receiver(const SessionTapPoint &tap, ReceiveSink &panes) : m_record(tap), m_panes(panes)
{
}

void Receiver::receive(const QByteArray &block)
{
    if (block.isEmpty())
        return;
    // The record keeps every byte read, also those a tap takes.
    const qint64 ns = m_clock ? m_clock->nowNs() : 0;
    if (m_clock)
        m_record->receivedAt(block, ns / 1000);
    else
        m_record->received(block);
    QByteArray left = block;
    // A tap may add or remove taps, and a block received inside one (a tap
    // that serves events) takes the same road: walk a copy, and skip taps
    // removed on the way.
    const QList<Entry> taps = m_taps;
    for (const Entry &e : taps) {
        if (left.isEmpty())
            break;
        if (hasTap(*e.tap))
            left = e.tap->take(left);
    }
    if (left.isEmpty())
        return;
    if (m_clock)
        m_panes.showReceivedAt(left, ns);
    else
        m_panes.showReceived(left);
}

void Receiver::addTap(ReceiveTap &tap, int order)
{
    removeTap(tap);
    const auto after = std::upper_bound(m_taps.begin(), m_taps.end(), order,
                                        [](int o, const Entry &e) { return o < e.order; });
    m_taps.insert(after, Entry{&tap, order});
}

void Receiver::removeTap(ReceiveTap &tap)
{
    m_taps.removeIf([&tap](const Entry &e) { return e.tap == &tap; });
}

bool Receiver::hasTap(const ReceiveTap &tap) const
{
    return std::any_of(m_taps.begin(), m_taps.end(), [&tap](const Entry &e) { return e.tap == &tap; });
}
