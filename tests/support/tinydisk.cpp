/*
 * Gives a test a folder that fills up after a set size. As root, it mounts a tmpfs of that size on
 * a temporary folder inside a private mount namespace. Otherwise, it lowers the process's
 * RLIMIT_FSIZE soft limit. grow, readOnlyFolder and the destructor each follow whichever way was
 * taken.
 */
#include "tinydisk.h"

#include <QDir>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Once per process: a mount namespace of its own, with no propagation back.
bool privateMounts()
{
    // Computed once and kept, failure included. Making / recursively private stops this process's
    // mounts from reaching the parent namespace.
    static const bool ok = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

bool setFileSizeLimit(rlim_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    // The soft limit may not exceed the hard one, so it is capped, and RLIM_INFINITY gives back
    // the hard limit.
    limit.rlim_cur = qMin(bytes, limit.rlim_max);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace

TinyDisk::TinyDisk(int kilobytes)
{
    if (!m_dir.isValid())
        return;
    const QByteArray where = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    if (privateMounts() && ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0) {
        m_mounted = true;
        m_path = m_dir.path();
        return;
    }
    // A write past the limit then fails instead of raising SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    // Converting to rlim_t before multiplying keeps large sizes from overflowing int: 4 gives 4096
    // bytes. A failure leaves m_path empty and isValid false.
    if (setFileSizeLimit(rlim_t(kilobytes) * 1024))
        m_path = m_dir.path();
}

TinyDisk::~TinyDisk()
{
    // The read-only tmpfs sits inside the disk, so it is unmounted first. The disk is then
    // detached lazily so its folder can be removed.
    if (!m_readOnly.isEmpty() && m_mounted)
        ::umount(QFile::encodeName(m_readOnly).constData());
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    else if (!m_path.isEmpty())
        setFileSizeLimit(RLIM_INFINITY);
}

bool TinyDisk::grow(int kilobytes)
{
    if (!m_mounted)
        return setFileSizeLimit(rlim_t(kilobytes) * 1024);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT,
                   options.constData()) == 0;
}

QString TinyDisk::readOnlyFolder()
{
    if (!m_mounted)
        return QStringLiteral("/proc");
    if (m_readOnly.isEmpty()) {
        const QString folder = QDir(m_path).filePath(QStringLiteral("readonly"));
        QDir().mkpath(folder);
        // On failure m_readOnly stays empty, so a later call tries the mount again.
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=16k") != 0)
            return QStringLiteral("/proc");
        m_readOnly = folder;
    }
    return m_readOnly;
}
