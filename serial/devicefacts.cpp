#include "serial/devicefacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString userName(uid_t uid)
{
    passwd pw{}, *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    group gr{}, *found = nullptr;
    char buf[8192];
    if (::getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// Pseudo-terminal slaves (the Unix98 majors and the old BSD one) have no
// entry in /sys; every other device names its class there.
bool isTerminal(dev_t device)
{
    const unsigned int m = major(device);
    if ((m >= 136 && m <= 143) || m == 3)
        return true;
    const QString sys = QStringLiteral("/sys/dev/char/%1:%2").arg(m).arg(minor(device));
    const QFileInfo subsystem(sys + QStringLiteral("/subsystem"));
    // Without /sys (some containers) the kind cannot be told: opening will.
    if (!QFileInfo::exists(sys))
        return true;
    return QFileInfo(subsystem.symLinkTarget()).fileName() == QLatin1String("tty");
}

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool isAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The process id in a lock file: QSerialPort's and the UUCP text form both
// begin with it.
qint64 lockPid(const QString &lockPath)
{
    QFile lock(lockPath);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine(64).trimmed().toLongLong();
}

// Where serial programs leave their lock files, in the order QSerialPort
// looks for a folder it may write to.
const char *const lockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                   "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// A process other than this one with an open descriptor on target.
std::optional<qint64> openedBy(const QString &target)
{
    const QByteArray wanted = QFile::encodeName(target);
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<qint64> found;
    while (!found) {
        const dirent *e = ::readdir(proc);
        if (!e)
            break;
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const QByteArray fdDir = QByteArray("/proc/") + e->d_name + "/fd";
        DIR *fds = ::opendir(fdDir.constData());
        if (!fds)
            continue;
        while (const dirent *f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            char link[4096];
            const QByteArray fdPath = fdDir + '/' + f->d_name;
            const ssize_t n = ::readlink(fdPath.constData(), link, sizeof link);
            if (n == wanted.size() && std::memcmp(link, wanted.constData(), size_t(n)) == 0) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

} // namespace

DeviceFacts::File DeviceFacts::file(const QString &path) const
{
    File f;
    struct stat st{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return f;
    f.target = QFileInfo(path).canonicalFilePath();
    if (S_ISREG(st.st_mode))
        f.kind = Kind::File;
    else if (S_ISDIR(st.st_mode))
        f.kind = Kind::Folder;
    else if (S_ISCHR(st.st_mode))
        f.kind = isTerminal(st.st_rdev) ? Kind::Terminal : Kind::OtherDevice;
    else
        f.kind = Kind::Other;
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.mode = st.st_mode & 07777;
    f.ownerName = userName(st.st_uid);
    f.groupName = groupName(st.st_gid);
    return f;
}

DeviceFacts::User DeviceFacts::user() const
{
    User u;
    u.uid = ::getuid();
    u.name = userName(u.uid);
    gid_t primary = ::getgid();
    passwd pw{}, *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(u.uid, &pw, buf, sizeof buf, &found) == 0 && found)
        primary = found->pw_gid;

    u.loginGroups.append(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QList<gid_t> groups(count);
        const int n = ::getgroups(count, groups.data());
        for (int i = 0; i < n; ++i)
            u.loginGroups.append(groups[i]);
    }

    // The group database as it is now, which a login started earlier does
    // not follow.
    int n = 64;
    QList<gid_t> groups(n);
    const QByteArray name = u.name.toLocal8Bit();
    if (::getgrouplist(name.constData(), primary, groups.data(), &n) < 0) {
        groups.resize(n);
        if (::getgrouplist(name.constData(), primary, groups.data(), &n) < 0)
            n = 0;
    }
    for (int i = 0; i < n; ++i)
        u.accountGroups.append(groups[i]);
    return u;
}

QString DeviceFacts::lockName(const QString &path)
{
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : QFileInfo(path).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QString DeviceFacts::lockFileOf(qint64 pid, const QString &device)
{
    // Outside /dev, QSerialPort names the lock after the whole path.
    QString whole = device;
    whole.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList names{lockName(device), QStringLiteral("LCK..") + whole};
    for (const char *folder : lockFolders) {
        for (const QString &name : names) {
            const QString path = QDir(QLatin1String(folder)).filePath(name);
            if (lockPid(path) == pid)
                return path;
        }
    }
    return QString();
}

std::optional<DeviceFacts::Holder> DeviceFacts::holder(const QString &path) const
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    // The lock files serial programs leave while they hold a device, with
    // the holder's process id; this program's own are not another's.
    QStringList names{lockName(path)};
    if (lockName(target) != names.first())
        names << lockName(target);
    for (const char *folder : lockFolders) {
        for (const QString &name : names) {
            const qint64 pid = lockPid(QDir(QLatin1String(folder)).filePath(name));
            if (pid != ::getpid() && isAlive(pid))
                return Holder{pid, programOf(pid)};
        }
    }
    if (const std::optional<qint64> pid = openedBy(target))
        return Holder{*pid, programOf(*pid)};
    return std::nullopt;
}
