/*
 * Moves bytes through a non-blocking descriptor from the thread that also runs the program's event
 * loop. Whenever the descriptor has nothing to give or no room, Qt events are processed for up to
 * 5 ms and the descriptor is polled briefly before the next try.
 */
#include "fdio.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool writeServing(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    QElapsedTimer t;
    t.start();
    // A negative descriptor ends the loop at once, so the call fails unless data is empty. The 10
    // s limit bounds a far end that never drains.
    while (done < data.size() && fd >= 0 && t.elapsed() < 10000) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // EAGAIN, EINTR and a zero-byte write all land here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 5);
        }
    }
    return done == data.size();
}

QByteArray readServing(int fd, int count, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    char buf[4096];
    // The timeout is checked only after a read finds nothing, so bytes already waiting are taken
    // even past it. One read can go past count by up to a buffer.
    while (out.size() < count && fd >= 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        if (t.elapsed() >= timeoutMs)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 2);
    }
    return out;
}
