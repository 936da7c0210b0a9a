/*
 * Keeps a cursor (m_next) into the recorded exchanges and a buffer of bytes heard but not yet
 * matched. received() appends to that buffer, and advance() searches it for the awaited exchange's
 * sent bytes; each match schedules that exchange's replies into m_due and moves the cursor on.
 * takeDue() and nextDueUs() hand the due answers to the caller, which does all the waiting.
 */
#include "transfer/replayplayer.h"

#include <algorithm>

ReplayPlayer::ReplayPlayer(const QList<ReplayExchange> &exchanges) : m_exchanges(exchanges)
{
    // Leading exchanges with nothing sent are greetings; when every exchange is one, m_loopStart
    // ends at size() and advance() passes all input over.
    while (m_loopStart < m_exchanges.size() && m_exchanges[m_loopStart].sent.isEmpty())
        ++m_loopStart;
}

void ReplayPlayer::start(qint64 nowUs)
{
    m_next = 0;
    playGreetings(nowUs);
}

void ReplayPlayer::schedule(const ReplayExchange &exchange, qint64 fromUs)
{
    for (const ReplayReply &r : exchange.replies) {
        qint64 at = fromUs + r.afterUs;
        if (!m_due.isEmpty())
            at = std::max(at, m_due.last().atUs);
        m_due.append({at, r.bytes});
    }
}

// Answers that need nothing sent first: at the start, and in a record of
// several recordings where one starts with the device talking.
void ReplayPlayer::playGreetings(qint64 nowUs)
{
    while (m_next < m_exchanges.size() && m_exchanges[m_next].sent.isEmpty())
        schedule(m_exchanges[m_next++], nowUs);
}

void ReplayPlayer::received(QByteArrayView bytes, qint64 nowUs)
{
    m_heard.append(bytes);
    advance(nowUs);
}

void ReplayPlayer::advance(qint64 nowUs)
{
    // There is nothing to match, so everything heard is passed over at once.
    if (m_loopStart >= m_exchanges.size()) {
        m_passedOver += m_heard;
        m_heard.clear();
        return;
    }
    for (;;) {
        if (m_next >= m_exchanges.size())
            m_next = m_loopStart;
        const QByteArray &want = m_exchanges[m_next].sent;
        const qsizetype at = m_heard.indexOf(want);
        if (at < 0) {
            // Only the last bytes can still begin the ones awaited.
            const qsizetype keep = std::min<qsizetype>(m_heard.size(), want.size() - 1);
            m_passedOver += m_heard.left(m_heard.size() - keep);
            m_heard.remove(0, m_heard.size() - keep);
            return;
        }
        m_passedOver += m_heard.left(at);
        m_heard.remove(0, at + want.size());
        schedule(m_exchanges[m_next++], nowUs);
        // A following recording that starts with the device talking is scheduled from the same
        // moment as the match.
        playGreetings(nowUs);
    }
}

QByteArray ReplayPlayer::takeDue(qint64 nowUs)
{
    QByteArray out;
    while (!m_due.isEmpty() && m_due.first().atUs <= nowUs)
        out += m_due.takeFirst().bytes;
    return out;
}

qint64 ReplayPlayer::nextDueUs() const
{
    return m_due.isEmpty() ? -1 : m_due.first().atUs;
}

QByteArray ReplayPlayer::takePassedOver()
{
    QByteArray out;
    out.swap(m_passedOver);
    return out;
}

QByteArray ReplayPlayer::awaited() const
{
    if (m_loopStart >= m_exchanges.size())
        return QByteArray();
    return m_exchanges[m_next >= m_exchanges.size() ? m_loopStart : m_next].sent;
}
