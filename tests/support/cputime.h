#pragma once

#include <QtGlobal>
#include <ctime>

// Processor time this process has used, in milliseconds: a port that has
// closed must leave the processor quiet.
inline qint64 cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
