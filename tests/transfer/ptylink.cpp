/*
 * Relays bytes between two pseudo-terminal pairs. The constructor opens both pairs and a stop
 * pipe, start() launches a thread running relay(), and the destructor writes to the stop pipe,
 * joins the thread and closes every descriptor. relay() polls the two master sides and keeps a
 * pending buffer for each direction; on the way it may drop or damage bytes, discard them during a
 * cut, and pace output to a byte rate. The thread reads fault, cut and pace settings without
 * locks, so they belong before start(); the counters are atomics that any thread may read.
 */
#include "ptylink.h"

#include <QByteArray>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Both ends start raw, so no echo or line editing alters relayed bytes. Close-on-exec keeps
// spawned peers from inheriting ends they were not given. The master is non-blocking, so a read or
// write in relay() never stalls the loop.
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
    // On any failure m_valid stays false and start() does nothing; the descriptors opened so far
    // are closed by the destructor.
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
    // Calling start() again while the thread exists does nothing.
    if (m_valid && !m_thread.joinable())
        m_thread = std::thread([this] { relay(); });
}

void PtyLink::setFaults(Faults towardFar, Faults towardNear, quint32 seed)
{
    m_towardFarFaults = towardFar;
    m_towardNearFaults = towardNear;
    // A zero seed would keep the xorshift sequence at zero for good, so it becomes 1.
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
    // One direction of the line: its source and target masters, the bytes read but not yet
    // written, its faults, and the counter of bytes read from it.
    struct Way
    {
        int from;
        int to;
        QByteArray pending;
        Faults faults;
        std::atomic<qint64> *count;
        bool towardFar;
        Clock::time_point lineFree;   // paced: when the line has sent what went before
    };
    Way ways[2] = {{m_nearMaster, m_farMaster, {}, m_towardFarFaults, &m_towardFar, true, {}},
                   {m_farMaster, m_nearMaster, {}, m_towardNearFaults, &m_towardNear, false, {}}};
    // Paced, bytes are handed on once the line is free for them, at most a
    // millisecond early, in runs of about a millisecond's worth (as a UART's
    // queue fills), so they reach the other side at the line's rate. A line
    // with bytes waiting is never idle: a late wake-up hands on what the
    // line would have sent meanwhile.
    const std::chrono::nanoseconds byteTime(m_pace > 0 ? 1000000000 / m_pace : 0);
    const std::chrono::nanoseconds lead = std::chrono::milliseconds(1);
    // Example: at 11520 bytes a second, byteTime is 86805 ns, so a run is 1 ms / 86805 ns = 11
    // bytes per write.
    const qsizetype run = m_pace > 0 ? qMax<qsizetype>(1, qsizetype(lead / byteTime)) : 0;
    // How many pending bytes of a way may be handed on now; when none may,
    // *due is moved to when some may.
    auto allowed = [&](const Way &way, Clock::time_point now, Clock::time_point *due) -> qsizetype {
        // Unpaced, everything pending may go at once.
        if (way.pending.isEmpty() || m_pace <= 0)
            return way.pending.size();
        const qsizetype want = std::min(run, way.pending.size());
        // ahead is how far now plus the 1 ms lead lies past the moment the line is free. If
        // lineFree was 3 ms ago, ahead is 4 ms, and at 11520 bytes a second n = 46.
        const auto ahead = now + lead - way.lineFree;
        const qsizetype n = ahead.count() > 0 ? qsizetype(ahead / byteTime) : 0;
        // Once at least a run is due, everything due goes at once, so a late wake-up catches up.
        // Otherwise due is pulled in to the time a full run becomes due.
        if (n >= want)
            return std::min(n, way.pending.size());
        *due = std::min(*due, Clock::time_point(way.lineFree + std::chrono::duration_cast<Clock::duration>(byteTime * want - lead)));
        return 0;
    };
    quint32 rng = m_seed;
    // xorshift32 with shifts 13, 17 and 5: the same seed gives the same sequence of numbers.
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    Clock::time_point deadUntil = Clock::time_point::min();
    bool cutDone = false;
    // When a way's pending buffer reaches this cap, its source is no longer polled, so the
    // writer's terminal fills and holds it back. Paced lines get the smaller cap, like a short
    // driver queue.
    const qsizetype maxPending = m_pace > 0 ? 4096 : 65536;
    char buffer[16384];
    for (;;) {
        struct pollfd fds[5];
        int n = 0;
        fds[n++] = {m_stop[0], POLLIN, 0};
        int slot[2][2] = {{-1, -1}, {-1, -1}};
        Clock::time_point now = Clock::now();
        // The loop wakes at least every 50 ms even when idle; allowed() may move due earlier.
        Clock::time_point due = now + std::chrono::milliseconds(50);
        for (int w = 0; w < 2; ++w) {
            // slot records the index in fds of each way's read and write entry, or -1 when that
            // entry is not polled this pass.
            if (ways[w].pending.size() < maxPending) {
                slot[w][0] = n;
                fds[n++] = {ways[w].from, POLLIN, 0};
            }
            if (allowed(ways[w], now, &due) > 0) {
                slot[w][1] = n;
                fds[n++] = {ways[w].to, POLLOUT, 0};
            }
        }
        const auto wait = std::max(std::chrono::nanoseconds(0), std::chrono::nanoseconds(due - now));
        const struct timespec timeout = {time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        // EINTR goes round the loop again; any other poll error ends the relay.
        if (::ppoll(fds, nfds_t(n), &timeout, nullptr) < 0 && errno != EINTR)
            return;
        // Any event on the stop pipe, hang-up or error included, ends the thread.
        if (fds[0].revents)
            return;
        for (int w = 0; w < 2; ++w) {
            Way &way = ways[w];
            if (slot[w][0] >= 0 && (fds[slot[w][0]].revents & POLLIN)) {
                const ssize_t got = ::read(way.from, buffer, size_t(std::min<qsizetype>(sizeof buffer, maxPending)));
                if (way.pending.isEmpty())
                    way.lineFree = std::max(way.lineFree, Clock::now());   // an idle line starts now
                // Without faults, a cut or a dead line, the read is appended whole; otherwise each
                // byte is handled on its own below.
                const bool plain = !way.faults.flipOneIn && !way.faults.dropOneIn && m_cutAfter < 0 && !m_deadForGood;
                if (plain && got > 0) {
                    way.pending.append(buffer, got);
                    *way.count += got;
                }
                for (ssize_t i = 0; !plain && i < got; ++i) {
                    // The count includes bytes later dropped or cut, so cutAfter counts bytes
                    // offered toward the far end, not bytes delivered.
                    const qint64 at = (*way.count)++;
                    // The cut fires once, on the byte toward the far end at index m_cutAfter, and
                    // silences both ways because deadUntil is shared. With cutAfter(1000, 200),
                    // that byte and everything read either way for the next 200 ms are discarded.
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
                        // XOR with a value from 1 to 255 is never zero, so a damaged byte always
                        // differs from the original.
                        c = char(c ^ (1 + next() % 255));
                        ++m_damaged;
                    }
                    way.pending.append(c);
                }
            }
            // Passed on at once (paced: as the line frees); what the other
            // side cannot take yet waits for POLLOUT.
            now = Clock::now();
            // A write is tried on every pass whether or not POLLOUT was reported, since the master
            // is non-blocking; a short or refused write leaves the rest pending.
            const qsizetype take = allowed(way, now, &due);
            if (take > 0) {
                const ssize_t put = ::write(way.to, way.pending.constData(), size_t(take));
                if (put > 0) {
                    way.pending.remove(0, put);
                    // lineFree advances only by the bytes actually written, which keeps the pace
                    // schedule exact.
                    way.lineFree += byteTime * put;
                }
            }
        }
    }
}
