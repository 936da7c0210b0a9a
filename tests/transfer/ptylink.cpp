#include "ptylink.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool openPair(int *master, int *slave, QString *path)
{
    char name[256] = {};
    struct termios raw {};
    cfmakeraw(&raw);
    if (::openpty(master, slave, name, &raw, nullptr) != 0)
        return false;
    for (int fd : {*master, *slave})
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(*master, F_SETFL, ::fcntl(*master, F_GETFL) | O_NONBLOCK);
    if (path)
        *path = QString::fromLocal8Bit(name);
    return true;
}

} // namespace

PtyLink::PtyLink()
{
    if (!openPair(&m_nearMaster, &m_nearSlave, &m_nearPath) || !openPair(&m_farMaster, &m_farSlave, nullptr))
        return;
    if (::pipe2(m_stop, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_valid = true;
}

PtyLink::~PtyLink()
{
    if (m_thread.joinable()) {
        (void)!::write(m_stop[1], "x", 1);
        m_thread.join();
    }
    for (int fd : {m_nearMaster, m_nearSlave, m_farMaster, m_farSlave, m_stop[0], m_stop[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void PtyLink::start()
{
    if (m_valid && !m_thread.joinable())
        m_thread = std::thread([this] { relay(); });
}

void PtyLink::setFaults(Faults towardFar, Faults towardNear, quint32 seed)
{
    m_towardFarFaults = towardFar;
    m_towardNearFaults = towardNear;
    m_seed = seed ? seed : 1;
}

void PtyLink::cutAfter(qint64 afterBytes, qint64 ms)
{
    m_cutAfter = afterBytes;
    m_cutMs = ms;
}

void PtyLink::relay()
{
    using Clock = std::chrono::steady_clock;
    struct Way
    {
        int from;
        int to;
        QByteArray pending;
        Faults faults;
        std::atomic<qint64> *count;
        bool towardFar;
    };
    Way ways[2] = {{m_nearMaster, m_farMaster, {}, m_towardFarFaults, &m_towardFar, true},
                   {m_farMaster, m_nearMaster, {}, m_towardNearFaults, &m_towardNear, false}};
    quint32 rng = m_seed;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    Clock::time_point deadUntil = Clock::time_point::min();
    bool cutDone = false;
    constexpr qsizetype maxPending = 65536;
    char buffer[16384];
    for (;;) {
        struct pollfd fds[5];
        int n = 0;
        fds[n++] = {m_stop[0], POLLIN, 0};
        int slot[2][2] = {{-1, -1}, {-1, -1}};
        for (int w = 0; w < 2; ++w) {
            if (ways[w].pending.size() < maxPending) {
                slot[w][0] = n;
                fds[n++] = {ways[w].from, POLLIN, 0};
            }
            if (!ways[w].pending.isEmpty()) {
                slot[w][1] = n;
                fds[n++] = {ways[w].to, POLLOUT, 0};
            }
        }
        if (::poll(fds, nfds_t(n), 50) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        for (int w = 0; w < 2; ++w) {
            Way &way = ways[w];
            if (slot[w][0] >= 0 && (fds[slot[w][0]].revents & POLLIN)) {
                const ssize_t got = ::read(way.from, buffer, sizeof buffer);
                const bool plain = !way.faults.flipOneIn && !way.faults.dropOneIn && m_cutAfter < 0 && !m_deadForGood;
                if (plain && got > 0) {
                    way.pending.append(buffer, got);
                    *way.count += got;
                }
                for (ssize_t i = 0; !plain && i < got; ++i) {
                    const qint64 at = (*way.count)++;
                    if (way.towardFar && !cutDone && m_cutAfter >= 0 && at >= m_cutAfter) {
                        cutDone = true;
                        deadUntil = m_cutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(m_cutMs);
                    }
                    if (m_deadForGood || Clock::now() < deadUntil) {
                        ++m_lostToCut;
                        continue;
                    }
                    char c = buffer[i];
                    if (way.faults.dropOneIn && next() % way.faults.dropOneIn == 0) {
                        ++m_dropped;
                        continue;
                    }
                    if (way.faults.flipOneIn && next() % way.faults.flipOneIn == 0) {
                        c = char(c ^ (1 + next() % 255));
                        ++m_damaged;
                    }
                    way.pending.append(c);
                }
            }
            // Passed on at once; what the other side cannot take yet waits for POLLOUT.
            if (!way.pending.isEmpty()) {
                const ssize_t put = ::write(way.to, way.pending.constData(), size_t(way.pending.size()));
                if (put > 0)
                    way.pending.remove(0, put);
            }
        }
    }
}
