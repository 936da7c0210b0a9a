#pragma once

#include "transfer/sessionentry.h"

#include <deque>

// The recent entries of a session, oldest first, for the Session window. It
// keeps at most maxEntries entries and about maxBytes of sent and received
// bytes: the oldest go first. Reply entries are not kept as entries of their
// own; their times are filled in on the entry they belong to.
class SessionHistory
{
public:
    static constexpr qsizetype maxEntries = 20000;
    static constexpr qsizetype maxBytes = 4 * 1024 * 1024;

    // A new session: every entry goes. The serial number changes.
    void clear();
    void append(SessionEntry entry);
    // Fills the reply's times in on the entry it belongs to, if still kept.
    void setReply(qint64 of, qint64 firstUs, qint64 endUs);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const SessionEntry &at(qsizetype i) const { return m_entries[std::size_t(i)]; }
    // The entry numbered n, or none when it is not kept. Numbers grow by one,
    // except where reply entries were left out.
    const SessionEntry *find(qint64 n) const;

    // Changes with every clear(), so a reader can tell a new session.
    quint64 session() const { return m_session; }

private:
    std::deque<SessionEntry> m_entries;
    qsizetype m_bytes = 0;
    quint64 m_session = 0;
};
