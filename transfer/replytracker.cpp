/*
 * Works on four values: m_sentUs opens a reply, m_firstUs and m_lastUs follow the bytes read, and
 * m_of names the waiting entry. close() turns the stamps into offsets from the send and resets
 * them all.
 */
#include "transfer/replytracker.h"

bool ReplyTracker::endedBy(qint64 atUs) const
{
    // Example: bytes sent at 1000000 with the last read at 1020000 end by 1070000; if nothing has
    // been read yet, the reply ends only at 11000000.
    return m_lastUs >= 0 ? atUs - m_lastUs >= gapUs : atUs - m_sentUs >= startLimitUs;
}

std::optional<ReplyTracker::Reply> ReplyTracker::close()
{
    std::optional<Reply> r;
    // A reply with no entry bound is dropped; a bound one that never began gives -1 for both
    // figures.
    if (m_of > 0) {
        r = Reply{m_of, -1, -1};
        if (m_firstUs >= 0) {
            r->firstUs = m_firstUs - m_sentUs;
            r->endUs = m_lastUs - m_sentUs;
        }
    }
    m_sentUs = m_firstUs = m_lastUs = -1;
    m_of = 0;
    return r;
}

std::optional<ReplyTracker::Reply> ReplyTracker::finish()
{
    return open() ? close() : std::nullopt;
}

std::optional<ReplyTracker::Reply> ReplyTracker::sent(qint64 atUs)
{
    const std::optional<Reply> ended = finish();
    m_sentUs = atUs;
    return ended;
}

std::optional<ReplyTracker::Reply> ReplyTracker::bind(qint64 n, qint64 nowUs)
{
    if (!open())
        return std::nullopt;
    m_of = n;
    return due(nowUs);
}

std::optional<qint64> ReplyTracker::deadlineUs() const
{
    if (!open() || m_of == 0)
        return std::nullopt;
    return m_lastUs >= 0 ? m_lastUs + gapUs : m_sentUs + startLimitUs;
}

std::optional<ReplyTracker::Reply> ReplyTracker::due(qint64 nowUs)
{
    if (open() && endedBy(nowUs))
        return close();
    return std::nullopt;
}

std::optional<ReplyTracker::Reply> ReplyTracker::received(qint64 atUs, qint64 *partOf)
{
    *partOf = 0;
    // Bytes stamped before the send belong to no reply.
    if (!open() || atUs < m_sentUs)
        return std::nullopt;
    // Bytes after the gap are not part of the reply: it ended before them.
    if (endedBy(atUs))
        return close();
    if (m_firstUs < 0)
        m_firstUs = atUs;
    m_lastUs = atUs;
    *partOf = m_of;
    return std::nullopt;
}
