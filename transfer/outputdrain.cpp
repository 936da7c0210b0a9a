#include "transfer/outputdrain.h"

#include "base/clock.h"
#include "serial/serialport.h"

#include <QCoreApplication>

namespace {

enum class Awaited { Drain, Room };

// The one wait on the output: Drain reads outBufferCount() (the driver's
// queue and what waits for room), Room only what waits for room.
Result waitForOutput(SerialPort &port, Clock &clock, Awaited awaited,
                     const std::function<bool(int queued)> &carryOn, int *remaining)
{
    int last = -1;
    int pollMs = outputDrainPollMs;
    for (bool first = true;; first = false) {
        // A drain serves events before its first reading; a wait for room
        // that finds room returns without serving any.
        if (awaited == Awaited::Drain || !first)
            QCoreApplication::processEvents();
        int count = 0;
        if (awaited == Awaited::Drain) {
            QString error;
            const std::optional<int> queued = port.outBufferCount(&error);
            if (!queued)
                return Result::failure(error);
            count = *queued;
        } else {
            if (!port.portOpen()) {
                return Result::failure(last > 0 ? QStringLiteral("The port was closed while %1 bytes waited to be sent; they were not sent.").arg(last)
                                                : QStringLiteral("Data cannot be written: the port is not open."));
            }
            count = port.waitingOutput();
        }
        if (remaining)
            *remaining = count;
        if (count == 0 || (carryOn && !carryOn(count)))
            return Result::success();
        // While the device takes nothing (a far end that stopped reading
        // may stay so for seconds) the readings thin out; while the count
        // moves, or only the driver's queue is left, they keep their pace.
        const bool standing = count == last && (awaited == Awaited::Room || port.waitingOutput() > 0);
        pollMs = standing ? qMin(pollMs * 2, outputStandingMaxPollMs) : outputDrainPollMs;
        last = count;
        clock.waitUntil(clock.nowMs() + pollMs);
    }
}

} // namespace

Result waitForOutputDrain(SerialPort &port, Clock &clock, const std::function<bool(int queued)> &carryOn,
                          int *remaining)
{
    return waitForOutput(port, clock, Awaited::Drain, carryOn, remaining);
}

Result waitForRoom(SerialPort &port, Clock &clock)
{
    return waitForOutput(port, clock, Awaited::Room, nullptr, nullptr);
}
