/*
 * Starts a polling thread only when the device answers TIOCMGET or TIOCGICOUNT. The destructor
 * stops that thread by setting m_stop under the mutex and waking the wait before it joins. Each
 * poll reads a fresh snapshot, compares it with the previous one and posts each kind of change it
 * finds.
 */
#include "serial/linemonitor.h"

#include "serial/serialport.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <chrono>

namespace {

bool readLines(int fd, int *bits) { return ::ioctl(fd, TIOCMGET, bits) == 0; }
bool readCounts(int fd, serial_icounter_struct *counts) { return ::ioctl(fd, TIOCGICOUNT, counts) == 0; }

} // namespace

LineMonitor::LineMonitor(int fd, std::function<void(int)> post)
    : m_fd(fd)
    , m_post(std::move(post))
{
    int bits = 0;
    serial_icounter_struct counts{};
    // Each ioctl is probed once here. One that fails is never called again, so its snapshot keeps
    // its first value and never shows a change.
    m_haveLines = readLines(m_fd, &bits);
    m_haveCounts = readCounts(m_fd, &counts);
    if (m_haveLines || m_haveCounts)
        m_thread = std::thread(&LineMonitor::run, this);
}

LineMonitor::~LineMonitor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LineMonitor::run()
{
    int lines = 0;
    serial_icounter_struct counts{};
    // The baseline is read before the first wait, so only changes made after the thread starts are
    // posted.
    if (m_haveLines)
        readLines(m_fd, &lines);
    if (m_haveCounts)
        readCounts(m_fd, &counts);

    std::unique_lock lock(m_mutex);
    // The lock is released only while waiting. The destructor's store of m_stop therefore waits
    // until any poll under way has finished, including its calls to post.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
        int nowLines = lines;
        serial_icounter_struct now = counts;
        if (m_haveLines && !readLines(m_fd, &nowLines))
            return;   // the device went away; the port notices that itself
        if (m_haveCounts && !readCounts(m_fd, &now))
            return;
        const int changed = nowLines ^ lines;
        // A ring is reported as it ends: the trailing edge of RI.
        const bool ringEnded = (lines & TIOCM_RNG) && !(nowLines & TIOCM_RNG);
        // A counter catches a line that changed and changed back between two polls, which the line
        // bits alone would miss. Whichever source shows the change, the code is posted once.
        const struct { bool happened; int code; } events[] = {
            {(changed & TIOCM_CTS) || now.cts != counts.cts, SerialPort::EvCTS},
            {(changed & TIOCM_DSR) || now.dsr != counts.dsr, SerialPort::EvDSR},
            {(changed & TIOCM_CD) || now.dcd != counts.dcd, SerialPort::EvCD},
            {ringEnded || now.rng != counts.rng, SerialPort::EvRing},
            {now.brk != counts.brk, SerialPort::ErBreak},
            {now.frame != counts.frame, SerialPort::ErFrame},
            {now.overrun != counts.overrun, SerialPort::ErOverrun},
            {now.buf_overrun != counts.buf_overrun, SerialPort::ErRxOver},
            {now.parity != counts.parity, SerialPort::ErRxParity},
        };
        lines = nowLines;
        counts = now;
        for (const auto &e : events) {
            if (e.happened)
                m_post(e.code);
        }
    }
}
