#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Watches an open serial device for modem-line changes and line errors on a
// worker thread, polling every 50 ms: TIOCMGET for the lines, TIOCGICOUNT for
// the driver's event counters. Each kind of event found in one poll is
// reported once, through post(code), called on the worker thread. A device
// that reports neither (a pseudo-terminal) is not watched at all.
class LineMonitor
{
public:
    LineMonitor(int fd, std::function<void(int code)> post);
    ~LineMonitor();
    LineMonitor(const LineMonitor &) = delete;
    LineMonitor &operator=(const LineMonitor &) = delete;

    // False when the device reports neither its lines nor its counters.
    bool watching() const { return m_thread.joinable(); }

private:
    void run();

    const int m_fd;
    const std::function<void(int)> m_post;
    bool m_haveLines = false;
    bool m_haveCounts = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
