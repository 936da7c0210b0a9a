#pragma once

#include <QByteArray>
#include <QList>

class Clock;
class ReceiveSink;
class ReceiveTap;
class SessionTapPoint;

// The one road in from the line. Each block read from the port is recorded
// in the session record, offered to the taps in their order, and what they
// leave is shown in the right pane and logged by the receive pipeline.
class Receiver
{
public:
    // Where taps stand, lowest first: a file transfer takes its bytes before
    // a script looks at what is left.
    static constexpr int transferOrder = 100;
    static constexpr int scriptOrder = 200;

    // Blocks are recorded through tap and shown through panes.
    Receiver(const SessionTapPoint &tap, ReceiveSink &panes);
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;

    // With a clock, each block's time is read from it once, and the record
    // and the panes both get that reading.
    void setClock(const Clock *clock) { m_clock = clock; }

    // One block as the port gave it; an empty block is nothing received.
    void receive(const QByteArray &block);

    // Taps with a lower order see each block first; taps of the same order
    // in the order added. A tap added while a block is under way sees the
    // next one; a tap removed meanwhile is not called again, so it may go
    // away as soon as it is removed. Adding a tap that is there moves it.
    void addTap(ReceiveTap &tap, int order);
    void removeTap(ReceiveTap &tap);
    bool hasTap(const ReceiveTap &tap) const;

private:
    struct Entry
    {
        ReceiveTap *tap;
        int order;
    };

    const SessionTapPoint &m_record;
    ReceiveSink &m_panes;
    const Clock *m_clock = nullptr;
    QList<Entry> m_taps;
};
