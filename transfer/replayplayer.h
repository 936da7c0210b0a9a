#pragma once

#include "transfer/replayrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Plays the device of a recorded session: when the bytes of the next
// exchange have arrived, its answer is due, each part at its recorded time
// after the arrival. Bytes that arrive before the expected ones are passed
// over; answers never overtake each other. After the last exchange it
// starts again with the first one the program sent something in, so a
// script can run again. Times are microseconds on any clock; nothing here
// waits.
class ReplayPlayer
{
public:
    explicit ReplayPlayer(const QList<ReplayExchange> &exchanges);

    // What the device says before anything is sent is due from now.
    void start(qint64 nowUs);
    // Bytes from the program, read at nowUs.
    void received(QByteArrayView bytes, qint64 nowUs);

    // The answer bytes due by nowUs, taken out.
    QByteArray takeDue(qint64 nowUs);
    // When the next answer bytes are due; -1 when none are waiting.
    qint64 nextDueUs() const;

    // The bytes passed over since the last call, for a diagnostic.
    QByteArray takePassedOver();
    // The exchange waited for (0-based), and its bytes.
    int position() const { return m_next; }
    QByteArray awaited() const;

private:
    struct Due
    {
        qint64 atUs;
        QByteArray bytes;
    };

    void schedule(const ReplayExchange &exchange, qint64 fromUs);
    void playGreetings(qint64 nowUs);
    void advance(qint64 nowUs);

    QList<ReplayExchange> m_exchanges;
    int m_next = 0;
    int m_loopStart = 0;       // the first exchange the program sends in
    QByteArray m_heard;        // received, not yet matched
    QByteArray m_passedOver;
    QList<Due> m_due;          // in order of time
};
