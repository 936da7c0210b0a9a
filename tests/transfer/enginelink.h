#pragma once

#include "fakeclock.h"
#include "memoryfiles.h"
#include "transfer/transferengine.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <functional>

// Two protocol engines joined by a line in memory, driven on a fake clock:
// what one sends reaches the other, cut into pieces of a chosen size, and
// the clock moves on to the next deadline only when nothing is moving.
// Faults on the line are given by position in each direction's stream.
class EngineLink
{
public:
    EngineLink(FakeClock &clock, TransferEngine &a, TransferEngine &b) : m_clock(clock), m_a(a), m_b(b) {}

    // Bytes delivered per feed() call; 0 delivers each output whole.
    int piece = 0;
    // Most bytes a streaming sender may make per step.
    qsizetype room = 8192;
    // Stream positions (counted as sent, from 0) whose byte is flipped
    // (xor 0x55) or dropped, from a to b and from b to a.
    QSet<qint64> flipAtoB, dropAtoB, flipBtoA, dropBtoA;
    // The line goes dead both ways once this many bytes have gone from a to
    // b, for cutMs on the clock.
    qint64 cutAfter = -1;
    qint64 cutMs = 0;
    // Bytes lost to the cut, each way.
    qint64 cutAtoB = 0, cutBtoA = 0;
    // Everything that went each way, as sent (before faults).
    QByteArray sentAtoB, sentBtoA;
    // Events of each engine, in order.
    QList<TransferEvent> eventsA, eventsB;
    // Answers a question of either engine: by default it keeps both files.
    std::function<ExistingFileAnswer(const ExistingFile &)> answer = [](const ExistingFile &) {
        return ExistingFileAnswer::KeepBoth;
    };
    // Runs once after each step, for actions in the middle of a transfer.
    std::function<void()> afterStep;
    int questions = 0;
    int steps = 0;

    // Runs until both engines have finished, nothing can move any more, or
    // maxSteps steps. Returns whether both finished.
    bool run(int maxSteps = 200000)
    {
        m_a.start();
        m_b.start();
        for (steps = 0; steps < maxSteps; ++steps) {
            bool moved = carry(m_a, m_b, sentAtoB, flipAtoB, dropAtoB, cutAtoB, true);
            moved = carry(m_b, m_a, sentBtoA, flipBtoA, dropBtoA, cutBtoA, false) || moved;
            collect(m_a, eventsA);
            collect(m_b, eventsB);
            moved = settle(m_a) || moved;
            moved = settle(m_b) || moved;
            if (afterStep)
                afterStep();
            if (m_a.isFinished() && m_b.isFinished() && !m_a.wantsToSend() && !m_b.wantsToSend())
                return true;
            if (moved)
                continue;
            qint64 next = -1;
            for (TransferEngine *e : {&m_a, &m_b}) {
                const qint64 d = e->deadlineNs();
                if (d >= 0 && (next < 0 || d < next))
                    next = d;
            }
            if (next < 0)
                return false;
            if (next > m_clock.nowNs())
                m_clock.advanceNs(next - m_clock.nowNs());
            m_a.tick();
            m_b.tick();
        }
        return false;
    }

private:
    bool carry(TransferEngine &from, TransferEngine &to, QByteArray &sent, const QSet<qint64> &flip,
               const QSet<qint64> &drop, qint64 &lost, bool forward)
    {
        const QByteArray out = from.takeOutput(room);
        if (out.isEmpty())
            return false;
        QByteArray line;
        line.reserve(out.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            const qint64 at = sent.size() + i;
            if (forward && at == cutAfter)
                m_cutUntilNs = m_clock.nowNs() + cutMs * 1000000;
            if (m_clock.nowNs() < m_cutUntilNs) {
                ++lost;
                continue;
            }
            if (drop.contains(at))
                continue;
            line.append(flip.contains(at) ? char(out[i] ^ 0x55) : out[i]);
        }
        sent.append(out);
        if (piece <= 0) {
            to.feed(line);
        } else {
            for (qsizetype i = 0; i < line.size(); i += piece)
                to.feed(QByteArrayView(line).sliced(i, qMin<qsizetype>(piece, line.size() - i)));
        }
        return true;
    }

    void collect(TransferEngine &e, QList<TransferEvent> &into) { into.append(e.takeEvents()); }

    bool settle(TransferEngine &e)
    {
        if (const std::optional<ExistingFile> q = e.question()) {
            ++questions;
            e.answer(answer(*q));
            return true;
        }
        return false;
    }

    qint64 m_cutUntilNs = -1;
    FakeClock &m_clock;
    TransferEngine &m_a;
    TransferEngine &m_b;
};

// The events of one kind.
inline QList<TransferEvent> eventsOf(const QList<TransferEvent> &events, TransferEvent::Kind kind)
{
    QList<TransferEvent> out;
    for (const TransferEvent &e : events)
        if (e.kind == kind)
            out << e;
    return out;
}
