#include "transfer/outputdrain.h"

#include "base/clock.h"
#include "serial/serialport.h"

#include <QCoreApplication>

Result waitForOutputDrain(SerialPort &port, Clock &clock, const std::function<bool(int queued)> &carryOn,
                          int *remaining)
{
    for (;;) {
        QCoreApplication::processEvents();
        QString error;
        const std::optional<int> queued = port.outBufferCount(&error);
        if (!queued)
            return Result::failure(error);
        if (remaining)
            *remaining = *queued;
        if (*queued == 0 || !carryOn(*queued))
            return Result::success();
        clock.waitUntil(clock.nowMs() + outputDrainPollMs);
    }
}
