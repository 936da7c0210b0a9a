/*
 * Stores received files in one folder on disk, reaching each through a descriptor held on that
 * folder and a plain name, never a path. The constructor opens the folder once and keeps the error
 * text on failure. existingSize, existingCrc32 and unusedName look at what is already there.
 * open() creates, replaces or resumes a file and returns a DiskFile that owns its descriptor;
 * DiskFile gathers writes in a buffer, flushes them in runs, truncates and stamps the file on
 * completion, and closes it on every ending, its destructor included.
 */
#include "transfer/downloadfolder.h"

#include "transfer/plainfilename.h"
#include "transfer/protocolcrc.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool plain(const QString &name)
{
    // Refuses names that could leave the folder or that a C string cannot carry: empty, ".", "..",
    // any slash, or a NUL.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// Writes go out in runs of bufferSize bytes rather than one system call per
// block the far end sends. size() counts what was handed in; once a write
// fails, it counts only what reached the file.
class DiskFile : public IncomingFile
{
public:
    static constexpr size_t bufferSize = 32 * 1024;

    DiskFile(int fd, qint64 size, const QString &location) : m_fd(fd), m_size(size), m_location(location)
    {
        m_buffer.reserve(bufferSize);
    }
    // A file still open here was abandoned; its end has been told already.
    ~DiskFile() override { (void)closeFile(); }

    Result write(QByteArrayView data) override
    {
        if (m_fd < 0)
            return Result::failure(errorText(EBADF));
        m_buffer.insert(m_buffer.end(), data.begin(), data.end());
        m_size += data.size();
        if (m_buffer.size() < bufferSize)
            return Result::success();
        return flush();
    }
    qint64 size() const override { return m_size; }
    Result complete(qint64 length, qint64 modified) override
    {
        if (const Result flushed = flush(); !flushed.ok()) {
            (void)closeFile();
            return flushed;
        }
        // A length below what was written cuts the file back: 1024 bytes written for a length of
        // 1000 leave 1000. A negative length keeps everything.
        if (length >= 0 && length < m_size) {
            if (::ftruncate(m_fd, length) != 0)
                return Result::failure(errorText(errno));
            m_size = length;
        }
        if (modified > 0) {
            // Only the modification time is set; UTIME_OMIT leaves the access time alone, and a
            // failure here is not reported.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(modified), 0}};
            ::futimens(m_fd, times);
        }
        return closeFile();
    }
    // The transfer failed and says so; a failed close adds nothing to that.
    void keepPartial() override { (void)closeFile(); }
    QString location() const override { return m_location; }

private:
    // What waits goes to the file; what cannot is dropped from the count.
    Result flush()
    {
        const char *p = m_buffer.data();
        size_t left = m_buffer.size();
        Result result = Result::success();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0) {
                // A write cut short by a signal is retried; any other error drops the unwritten
                // rest from the count, and the buffer is cleared either way.
                if (errno == EINTR)
                    continue;
                result = Result::failure(errorText(errno));
                m_size -= qint64(left);
                break;
            }
            p += n;
            left -= size_t(n);
        }
        m_buffer.clear();
        return result;
    }

    Result closeFile()
    {
        if (m_fd < 0)
            return Result::success();
        const Result flushed = flush();
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && flushed.ok())
            return Result::failure(errorText(errno));
        return flushed;
    }

    int m_fd;
    qint64 m_size;
    QString m_location;
    std::vector<char> m_buffer;
};

} // namespace

DownloadFolder::DownloadFolder(const QString &path) : m_path(path)
{
    m_dir = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0)
        m_error = QStringLiteral("%1: %2").arg(path, errorText(errno));
}

DownloadFolder::~DownloadFolder()
{
    if (m_dir >= 0)
        ::close(m_dir);
}

std::optional<qint64> DownloadFolder::existingSize(const QString &name) const
{
    if (m_dir < 0 || !plain(name))
        return -1;
    struct stat st {};
    if (::fstatat(m_dir, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<qint64>(-1);
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
}

std::optional<quint32> DownloadFolder::existingCrc32(const QString &name, qint64 length) const
{
    if (m_dir < 0 || !plain(name))
        return std::nullopt;
    // O_NONBLOCK keeps a FIFO in the name's place from holding the open; the fstat below refuses
    // anything but a regular file.
    const int fd = ::openat(m_dir, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<quint32> result;
    // The CRC covers only the first length bytes; a file shorter than length, or a read that stops
    // early, gives nothing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= length) {
        quint32 running = 0xFFFFFFFFu;
        qint64 left = length;
        char buffer[65536];
        while (left > 0) {
            const ssize_t n = ::read(fd, buffer, size_t(qMin<qint64>(left, sizeof buffer)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            running = ProtocolCrc::crc32Update(QByteArrayView(buffer, n), running);
            left -= n;
        }
        if (left == 0)
            result = ~running;
    }
    ::close(fd);
    return result;
}

QString DownloadFolder::unusedName(const QString &name) const
{
    // Any answer from existingSize, -1 included, means the name is taken; then keepBothName(name,
    // 1), 2 and so on are tried up to 9999, and the one for 10000 is returned without a check.
    if (!existingSize(name))
        return name;
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = keepBothName(name, n);
        if (!existingSize(candidate))
            return candidate;
    }
    return keepBothName(name, 10000);
}

std::unique_ptr<IncomingFile> DownloadFolder::open(const QString &name, Open how, QString *error)
{
    if (m_dir < 0) {
        *error = m_error;
        return nullptr;
    }
    if (!plain(name)) {
        *error = QStringLiteral("Not a plain file name");
        return nullptr;
    }
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // New fails when anything has the name; Replace creates or reuses the file and truncates it
    // below; any other mode opens only what exists.
    if (how == Open::New)
        flags |= O_CREAT | O_EXCL;
    else if (how == Open::Replace)
        flags |= O_CREAT;
    const int fd = ::openat(m_dir, QFile::encodeName(name).constData(), flags, 0666);
    if (fd < 0) {
        *error = errorText(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("Not a regular file");
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    qint64 size = 0;
    if (how == Open::Replace) {
        if (::ftruncate(fd, 0) != 0) {
            *error = errorText(errno);
            ::close(fd);
            return nullptr;
        }
    } else if (how == Open::Resume) {
        // Resuming counts the existing length, so size() starts at what is already there and
        // writes go after it.
        size = ::lseek(fd, 0, SEEK_END);
        if (size < 0) {
            *error = errorText(errno);
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<DiskFile>(fd, size, m_path + u'/' + name);
}
