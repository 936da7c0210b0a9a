#pragma once

#include <QString>
#include <functional>

class Clock;
class WaitBox;

// How a bounded wait ended.
enum class WaitEnd { Done, TimedOut, Cancelled };

// Serves events until done() holds, boundMs have passed on the clock, or
// the user presses Cancel in the wait box. Events are served, then the clock
// waits a moment, and so on, so an answer is seen within waitPollMs. The box shows text only once the wait
// has lasted waitBoxDelayMs, so a quick answer shows no box at all; it is
// hidden again before the wait returns. done() is checked first, so a wait
// for something already there returns at once without serving events.
// Once the box's waits are abandoned (the program is ending), the wait ends
// as Cancelled at its next round.
WaitEnd waitBounded(Clock &clock, WaitBox &box, const QString &text, qint64 boundMs, const std::function<bool()> &done);

// Time a wait runs before its box shows.
constexpr int waitBoxDelayMs = 300;
// Time between two rounds of serving events and looking at done().
constexpr int waitPollMs = 2;
