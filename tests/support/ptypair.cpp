/*
 * Opens a pty pair and puts both sides in raw mode so bytes pass unchanged. The master is made
 * non-blocking for the serving helpers that write, read and readAll hand it to. If openpty fails,
 * every descriptor stays -1 and isValid() is false.
 */
#include "ptypair.h"

#include "fdio.h"

#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    termios t{};
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Programs the test starts do not inherit either side.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slaveKeep = slave;
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    // A test may already have closed the master; closeMaster tolerates that.
    closeMaster();
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
}

bool PtyPair::write(const QByteArray &data)
{
    return writeServing(m_master, data);
}

QByteArray PtyPair::read(int count, int timeoutMs)
{
    return readServing(m_master, count, timeoutMs);
}

QByteArray PtyPair::readAll(int timeoutMs)
{
    // INT_MAX as the count means only the timeout ends the read.
    return read(INT_MAX, timeoutMs);
}

void PtyPair::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        // Resetting to -1 makes a second close do nothing; afterwards reads return empty and
        // writes of any data fail.
        m_master = -1;
    }
}
