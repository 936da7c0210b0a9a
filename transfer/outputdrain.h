#pragma once

#include "base/result.h"

#include <functional>

class Clock;
class SerialPort;

// Time between two readings of the output count while waiting for it to
// drain or for room. The wait sleeps in between and serves events meanwhile
// (the port moves waiting bytes on as its device becomes writable), so a
// change is seen within this time without keeping the processor busy.
constexpr int outputDrainPollMs = 2;
// While bytes wait for room and none moves, the readings thin out to one in
// this time.
constexpr int outputStandingMaxPollMs = 20;

// Serves pending events, then reads the port's output count, until the count
// is 0 or carryOn(count) returns false. Fails when the count cannot be read.
// *remaining gets the count the wait ended on (0 once drained).
Result waitForOutputDrain(SerialPort &port, Clock &clock, const std::function<bool(int queued)> &carryOn,
                          int *remaining = nullptr);

// Waits, serving events, until the port's device has taken every byte given
// to output() (waitingOutput() is 0): a writer calls it before its next step
// so that it never runs ahead of a line that cannot take more yet. Returns
// at once, without serving events, when nothing waits. Fails when the port
// closes meanwhile (lostDevice() tells a lost device from a close).
Result waitForRoom(SerialPort &port, Clock &clock);
