#pragma once

#include <QtGlobal>
#include <functional>

class Clock;

// Lets changes reach the screen at most once a frame, however often they
// come. The first change after a quiet frame is shown at the next pass of
// the event loop (so that changes made together show together); later ones
// wait for the frame to end and are shown once. Whoever asks is told to
// show through show(); the limiter asks its owner to call wake() at a
// moment through arm() (a timer in the widget, the fake clock in tests).
class FrameLimiter
{
public:
    static constexpr qint64 frameNs = 16'000'000;

    // arm(deadlineNs): call wake() at (or soon after) deadlineNs on the
    // clock; a later arm replaces an earlier one. Without a clock the
    // limiter reads a steady clock of its own.
    using Arm = std::function<void(qint64 deadlineNs)>;
    // A frame lasts frameNs unless given another length (the plot draws
    // at most 30 frames a second).
    FrameLimiter(Arm arm, std::function<void()> show, qint64 frameLengthNs = frameNs);

    // Another clock (and with arm, another way to be woken): the next frame
    // starts afresh on it, and a change waiting is shown by it.
    void setTiming(const Clock *clock, Arm arm);
    void setClock(const Clock *clock) { setTiming(clock, {}); }
    qint64 nowNs() const;

    // Something changed that the screen should show.
    void request();
    // The moment asked for through arm() has come.
    void wake();
    // The owner brought the screen up to date itself: what was waiting is
    // shown, and the next frame starts now.
    void shownNow();

    bool pending() const { return m_pending; }
    // How many times show() ran.
    qint64 shows() const { return m_shows; }

private:
    Arm m_arm;
    std::function<void()> m_show;
    const Clock *m_clock = nullptr;
    bool m_pending = false;
    bool m_shownOnce = false;
    qint64 m_lastShownNs = 0;
    qint64 m_shows = 0;
    qint64 m_frameNs;
};
