#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QSocketNotifier>

#include <unistd.h>

// The far end of a test's line, read as bytes arrive (by a notifier, so it
// also reads inside the program's waits): every byte, with the time it came.
// The descriptor must be non-blocking.
class FarEnd
{
public:
    explicit FarEnd(int fd) : m_notifier(fd, QSocketNotifier::Read)
    {
        m_clock.start();
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this, fd] {
            char buf[256];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
                for (ssize_t i = 0; i < n; ++i)
                    arrivals.append({buf[i], m_clock.elapsed()});
            }
        });
    }
    QByteArray bytes() const
    {
        QByteArray out;
        for (const auto &a : arrivals)
            out += a.first;
        return out;
    }
    qint64 at(char c) const
    {
        for (const auto &a : arrivals)
            if (a.first == c)
                return a.second;
        return -1;
    }
    QList<QPair<char, qint64>> arrivals;

private:
    QSocketNotifier m_notifier;
    QElapsedTimer m_clock;
};
