/*
 * Keeps a bounded, oldest-first window of session entries for the Session window. Appending drops
 * the oldest entries while either the entry cap or the byte cap is exceeded.
 */
#include "transfer/sessionhistory.h"

#include <algorithm>

void SessionHistory::clear()
{
    m_entries.clear();
    m_bytes = 0;
    ++m_session;
}

void SessionHistory::append(SessionEntry entry)
{
    m_bytes += entry.bytes.size();
    m_entries.push_back(std::move(entry));
    // The size() > 1 condition keeps the newest entry even when its bytes alone exceed maxBytes.
    while (m_entries.size() > 1 && (size() > maxEntries || m_bytes > maxBytes)) {
        m_bytes -= m_entries.front().bytes.size();
        m_entries.pop_front();
    }
}

const SessionEntry *SessionHistory::find(qint64 n) const
{
    // Binary search relies on entries being appended in increasing n.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), n,
                                     [](const SessionEntry &e, qint64 value) { return e.n < value; });
    return it != m_entries.end() && it->n == n ? &*it : nullptr;
}

void SessionHistory::setReply(qint64 of, qint64 firstUs, qint64 endUs)
{
    if (auto *e = const_cast<SessionEntry *>(find(of))) {
        e->replyFirstUs = firstUs;
        e->replyEndUs = endUs;
        e->replyKnown = true;
    }
}
