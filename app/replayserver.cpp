/*
 * Plays a recorded device over a pseudo-terminal. listen opens the pair, makes it raw, links the
 * slave path and watches the master for reads; the player's clock starts there. Each read hands
 * bytes to the player, writeDue queues in m_output whatever answers have come due, flushOutput
 * writes what the master takes and enables the write notifier for the rest, and armTimer sets a
 * single-shot timer for the next answer's time. All times are microseconds from the given clock.
 */
#include "app/replayserver.h"

#include "base/clock.h"
#include "transfer/sessionentry.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

ReplayServer::ReplayServer(const QList<ReplayExchange> &exchanges, Clock &clock, QObject *parent)
    : QObject(parent), m_player(exchanges), m_clock(clock)
{
    // Single-shot and precise: armTimer sets it again after each write, to the millisecond of the
    // next due answer.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplayServer::writeDue);
}

ReplayServer::~ReplayServer()
{
    // The notifiers go before their descriptor is closed; only a symlink at the link path is
    // removed, never a file put there since.
    m_readable.reset();
    m_writable.reset();
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink())
        QFile::remove(m_link);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

qint64 ReplayServer::nowUs() const
{
    return m_clock.nowUs();
}

Result ReplayServer::listen(const QString &linkPath)
{
    const QFileInfo link(linkPath);
    // A regular file or folder at the path is refused; an existing link is replaced further down.
    if (link.exists() && !link.isSymLink())
        return Result::failure(QStringLiteral("%1 exists and is not a link; give another path.").arg(linkPath));
    // openpty writes the slave's device path into name.
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return Result::failure(QStringLiteral("No pseudo-terminal could be opened: %1.").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Raw, so the bytes pass unchanged until the program sets its own
    // modes; the slave stays open here, so the master never reads a
    // hang-up while no program has it open.
    termios modes{};
    if (::tcgetattr(m_slave, &modes) == 0) {
        ::cfmakeraw(&modes);
        ::tcsetattr(m_slave, TCSANOW, &modes);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
    // The old link is removed only once the pseudo-terminal is open, so a failed openpty leaves it
    // in place.
    if (link.isSymLink())
        QFile::remove(linkPath);
    if (!QFile::link(m_slavePath, linkPath))
        return Result::failure(QStringLiteral("The link %1 cannot be made.").arg(linkPath));
    m_link = linkPath;

    m_readable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &ReplayServer::readMaster);
    m_writable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &ReplayServer::flushOutput);

    // Play starts now, and writeDue sends at once whatever the player reports due at the start.
    m_player.start(nowUs());
    writeDue();
    return Result::success();
}

void ReplayServer::readMaster()
{
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    // A read of 0 or less is dropped; the notifier fires again when more data comes.
    if (n <= 0)
        return;
    m_player.received(QByteArrayView(buffer, n), nowUs());
    // Bytes the player skipped while awaiting others are reported in printable form, with a
    // one-based exchange number.
    if (const QByteArray over = m_player.takePassedOver(); !over.isEmpty())
        emit remark(QStringLiteral("Passed over \"%1\" while waiting for \"%2\" (exchange %3 of the record).")
                        .arg(QString::fromLatin1(printableText(over)), QString::fromLatin1(printableText(m_player.awaited())))
                        .arg(m_player.position() + 1));
    writeDue();
}

void ReplayServer::writeDue()
{
    m_output += m_player.takeDue(nowUs());
    flushOutput();
    armTimer();
}

void ReplayServer::flushOutput()
{
    while (!m_output.isEmpty()) {
        const ssize_t n = ::write(m_master, m_output.constData(), size_t(m_output.size()));
        // A short or refused write, as when the pseudo-terminal's buffer is full, ends the loop;
        // the rest waits for the write notifier.
        if (n <= 0)
            break;
        m_output.remove(0, n);
    }
    // What the slave side cannot take yet goes when it can.
    m_writable->setEnabled(!m_output.isEmpty());
}

void ReplayServer::armTimer()
{
    const qint64 due = m_player.nextDueUs();
    // A negative time means no answer is scheduled, so no timer runs until the next read.
    if (due < 0) {
        m_timer.stop();
        return;
    }
    const qint64 leftUs = due - nowUs();
    // Microseconds round up to whole milliseconds, so the timer never fires early: 1500 us left
    // gives 2 ms; an overdue answer gives 0, and the wait is capped at one day to fit an int.
    m_timer.start(leftUs <= 0 ? 0 : int(std::min<qint64>((leftUs + 999) / 1000, 24 * 3600 * 1000)));
}
