// Loaded into the peer programs of the protocol tests, so that a
// pseudo-terminal behaves as a serial line does in the two places where
// lrzsz depends on a line's time:
// - a peer's last answer before it ends: lrzsz drains and flushes its
//   terminal as it ends. On a pseudo-terminal, tcdrain() returns before the
//   other side has read what was written, and flushing the output throws
//   those bytes away; on a line the drain has waited for them.
// - an answer, and at once a flush of the input: lrzsz writes ACK (or its
//   request), then flushes its input to drop noise. On a line the next block
//   cannot have arrived yet; on a pseudo-terminal it often has, and is lost.
// So flushing a terminal's queues does nothing here, whether asked with
// tcflush() or with the TCFLSH request of ioctl().
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

extern "C" int tcflush(int fd, int queue)
{
    using Flush = int (*)(int, int);
    static const Flush real = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "tcflush"));
    if (isatty(fd))
        return 0;
    return real ? real(fd, queue) : 0;
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    using Control = int (*)(int, unsigned long, void *);
    static const Control real = reinterpret_cast<Control>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (request == TCFLSH && isatty(fd))
        return 0;
    return real ? real(fd, request, argument) : -1;
}
