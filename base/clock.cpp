#include "base/clock.h"

#include <cmath>

void waitSeconds(Clock &clock, double seconds)
{
    if (!(seconds > 0))
        return;
    clock.waitFor(qint64(std::llround(seconds * 1000.0)));
}
