#pragma once

#include "base/result.h"

#include <functional>

class Clock;
class SerialPort;

// Time between two readings of the output count while waiting for it to
// drain. The wait sleeps in between and serves events meanwhile, so a drain
// is seen within this time without keeping the processor busy.
constexpr int outputDrainPollMs = 2;

// Serves pending events, then reads the port's output count, until the count
// is 0 or carryOn(count) returns false. Fails when the count cannot be read.
// *remaining gets the count the wait ended on (0 once drained).
Result waitForOutputDrain(SerialPort &port, Clock &clock, const std::function<bool(int queued)> &carryOn,
                          int *remaining = nullptr);
