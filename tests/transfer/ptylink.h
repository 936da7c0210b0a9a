#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A line between the program and a peer program, made of two pseudo-terminal
// pairs and a relay between their master sides, on a thread of its own: the
// program opens nearPath() as its serial device, the peer gets farEnd() (a
// terminal of its own, whose settings it may change as it likes) as its
// standard input and output. The relay can damage or drop bytes at a set
// rate (from a seeded sequence, so a run can be repeated), can cut the
// line both ways for a while, or for good, and can pace each way to a
// serial line's rate.
class PtyLink
{
public:
    struct Faults
    {
        quint32 flipOneIn = 0;   // a byte is damaged once in this many; 0 never
        quint32 dropOneIn = 0;   // a byte is lost once in this many; 0 never
    };

    PtyLink();
    ~PtyLink();
    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;

    bool isValid() const { return m_valid; }
    QString nearPath() const { return m_nearPath; }
    // The near end as a descriptor, for a second peer in the program's place.
    int nearSlave() const { return m_nearSlave; }
    int farEnd() const { return m_farSlave; }

    // Before start().
    void setFaults(Faults towardFar, Faults towardNear, quint32 seed);
    // Once afterBytes have gone toward the far end, the line goes dead both
    // ways for ms milliseconds (for good when ms < 0). Before start().
    void cutAfter(qint64 afterBytes, qint64 ms);
    // Each way passes at most bytesPerSecond (a serial line: 11520 at
    // 115200 baud 8N1), the way a UART puts bytes on the wire one after
    // another; a short queue stands in for the driver's. Before start().
    void setPace(qint64 bytesPerSecond) { m_pace = bytesPerSecond; }
    // Bytes begin to move (the relay starts at the first use of the near
    // end's path at the latest: PeerSession starts it).
    void start();
    // The line goes dead from now on.
    void cutNow() { m_deadForGood = true; }

    qint64 bytesTowardFar() const { return m_towardFar; }
    qint64 bytesTowardNear() const { return m_towardNear; }
    qint64 damaged() const { return m_damaged; }
    qint64 dropped() const { return m_dropped; }
    qint64 lostToCut() const { return m_lostToCut; }

private:
    void relay();

    bool m_valid = false;
    QString m_nearPath;
    int m_nearMaster = -1, m_nearSlave = -1;
    int m_farMaster = -1, m_farSlave = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;

    Faults m_towardFarFaults, m_towardNearFaults;
    quint32 m_seed = 1;
    qint64 m_cutAfter = -1;
    qint64 m_cutMs = 0;
    qint64 m_pace = 0;
    std::atomic<bool> m_deadForGood{false};
    std::atomic<qint64> m_towardFar{0}, m_towardNear{0}, m_damaged{0}, m_dropped{0}, m_lostToCut{0};
};
