#include "transfer/recordfile.h"

#include "transfer/sessionjson.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The thread writes its lines once this many bytes have been encoded.
constexpr qsizetype writeBytes = 256 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of data to fd; the error number of a failure, or 0.
int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

RecordFile::~RecordFile()
{
    close();
}

Result RecordFile::open(const QString &path, const QByteArray &first)
{
    close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return Result::failure(systemError(errno));
    if (const int error = writeAll(fd, first.constData(), first.size())) {
        ::close(fd);
        return Result::failure(systemError(error));
    }
    m_fd = fd;
    m_failure.clear();
    m_failed = false;
    m_ending = false;
    m_thread = std::thread([this] { run(); });
    return Result::success();
}

void RecordFile::write(std::vector<SessionEntry> entries)
{
    if (!isOpen() || entries.empty() || m_failed)
        return;
    Batch batch;
    for (const SessionEntry &e : entries)
        batch.weight += weight(e);
    batch.entries = std::move(entries);
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_queued <= maxQueued || m_failed; });
    if (m_failed)
        return;
    m_queued += batch.weight;
    m_queue.push_back(std::move(batch));
    m_wake.notify_one();
}

qsizetype RecordFile::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

void RecordFile::sync()
{
    if (!isOpen())
        return;
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

QString RecordFile::failure() const
{
    if (!m_failed)
        return QString();
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool RecordFile::stillThere() const
{
    struct stat st {};
    return !isOpen() || ::fstat(m_fd, &st) != 0 || st.st_nlink > 0;
}

void RecordFile::close()
{
    if (!isOpen())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
    ::close(m_fd);
    m_fd = -1;
    m_queue.clear();
    m_queued = 0;
}

void RecordFile::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_ending; });
        if (m_queue.empty())
            return;
        // Everything queued goes in one batch.
        std::deque<Batch> batches;
        batches.swap(m_queue);
        m_busy = true;
        lock.unlock();
        for (const Batch &batch : batches)
            store(batch);
        // The entries are let go here, off the owner's thread.
        batches.clear();
        lock.lock();
        m_busy = false;
        // What is written no longer counts; after a failure nothing does.
        m_queued = 0;
        for (const Batch &batch : m_queue)
            m_queued += batch.weight;
        if (m_failed) {
            m_queue.clear();
            m_queued = 0;
        }
        m_written.notify_all();
    }
}

// On the writing thread: encodes the entries and writes their lines.
void RecordFile::store(const Batch &batch)
{
    if (m_failed)
        return;
    QString failure;
    const auto flush = [&] {
        if (const int error = writeAll(m_fd, m_lines.constData(), m_lines.size()))
            failure = systemError(error);
        m_lines.resize(0);
        return failure.isEmpty();
    };
    // One allocation for the thread's lines: they are written before they
    // grow far past writeBytes.
    if (m_lines.capacity() < 2 * writeBytes)
        m_lines.reserve(2 * writeBytes);
    for (const SessionEntry &e : batch.entries) {
        appendJsonLine(m_lines, e, m_wall);
        if (m_lines.size() >= writeBytes && !flush())
            break;
    }
    if (failure.isEmpty() && !m_lines.isEmpty())
        (void)flush();
    if (failure.isEmpty()) {
        // A file removed with its folder takes writes without complaint;
        // they would be lost when it closes.
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && st.st_nlink == 0)
            failure = QStringLiteral("the file or its folder has been removed");
    }
    if (failure.isEmpty())
        return;
    m_lines = QByteArray();
    std::lock_guard lock(m_mutex);
    m_failure = failure;
    m_failed = true;
}
