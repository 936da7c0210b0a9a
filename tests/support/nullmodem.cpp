// Loaded into ser2net by the tests (LD_PRELOAD) to give the pseudo-terminal
// it serves the modem lines of a null-modem cable: DTR drives DSR and CD,
// RTS drives CTS. A pty has no modem lines, and Linux answers their ioctls
// with ENOTTY; for a pty slave, and only after that answer, these calls are
// answered here instead. Data never goes through this.
#include <dlfcn.h>
#include <cerrno>
#include <cstdarg>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

namespace {

int driven = 0;   // the lines this end sets: DTR and RTS

int lines()
{
    int bits = driven;
    if (driven & TIOCM_DTR)
        bits |= TIOCM_DSR | TIOCM_CD;
    if (driven & TIOCM_RTS)
        bits |= TIOCM_CTS;
    return bits;
}

bool isPtySlave(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    using Real = int (*)(int, unsigned long, ...);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "ioctl"));
    const int r = real(fd, request, arg);
    if (r != -1 || errno != ENOTTY || !arg || !isPtySlave(fd))
        return r;
    const int own = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
    case TIOCMGET: *static_cast<int *>(arg) = lines(); return 0;
    case TIOCMSET: driven = *static_cast<int *>(arg) & own; return 0;
    case TIOCMBIS: driven |= *static_cast<int *>(arg) & own; return 0;
    case TIOCMBIC: driven &= ~*static_cast<int *>(arg); return 0;
    default: return r;
    }
}
