#include "app/terminationsignals.h"

#include "serial/heldlocks.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int caught[] = {SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1};
struct sigaction former[3];
// Signals written to the pipe that the event loop has not read yet.
std::atomic<int> unread{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

extern "C" void onTerminationSignal(int number)
{
    // The loop has not taken up the signal before this one: it is stuck in
    // a handler that does not return. End now, leaving no lock file behind.
    if (unread.fetch_add(1) > 0) {
        HeldLocks::unlinkAll();
        ::_exit(128 + number);
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds enough to wake the program.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    for (int fd : pipeEnds)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    unread = 0;
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    // One handler at a time: a signal that comes during another's handler
    // waits for it, and finds that one counted.
    sigemptyset(&action.sa_mask);
    for (int number : caught)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(caught[i], &action, &former[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(caught[i], &former[i], nullptr);
    m_notifier.reset();
    for (int &fd : pipeEnds) {
        ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[1], numbers, sizeof numbers);
        if (n <= 0)
            return;
        unread -= int(n);
        for (ssize_t i = 0; i < n; ++i)
            emit received(numbers[i]);
    }
}
