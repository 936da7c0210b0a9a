/*
 * Turns a wait in seconds into a nanosecond clock wait.
 */
#include "base/clock.h"

#include <cmath>

void waitSeconds(Clock &clock, double seconds)
{
    if (!(seconds > 0))
        return;
    clock.waitForNs(qint64(std::llround(seconds * 1e9)));
}
