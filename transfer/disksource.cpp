/*
 * Reads the files of a send from disk, one open at a time, in the order of the paths given. open()
 * closes any previous file, refuses a path that is not a regular file both before and after
 * opening, and fills the offer's name, size, time and mode from fstat. read() seeks to the asked
 * offset on each call, so reads need not come in order. totalSize() sums the sizes found at the
 * paths, not those of the open file.
 */
#include "transfer/disksource.h"

#include <QFileInfo>

#include <sys/stat.h>

DiskSource::DiskSource(const QStringList &paths) : m_paths(paths)
{
}

Result DiskSource::open(int index, OutgoingFileInfo *info)
{
    m_file.close();
    if (index < 0 || index >= m_paths.size())
        return Result::failure(QStringLiteral("No such file"));
    const QString &path = m_paths[index];
    // Looked at before opening: opening a FIFO would wait for a writer.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        return Result::failure(QStringLiteral("%1 is not a file").arg(path));
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("%1: %2").arg(path, m_file.errorString()));
    struct stat st {};
    // The descriptor is checked as well, since what the path names may have changed since the look
    // above.
    if (::fstat(m_file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_file.close();
        return Result::failure(QStringLiteral("%1 is not a file").arg(path));
    }
    info->name = QFileInfo(path).fileName().toUtf8();
    info->size = qint64(st.st_size);
    info->modified = qint64(st.st_mtime);
    info->mode = quint32(st.st_mode);
    return Result::success();
}

Result DiskSource::read(qint64 offset, qint64 max, QByteArray *out)
{
    if (!m_file.isOpen())
        return Result::failure(QStringLiteral("No file is open"));
    if (!m_file.seek(offset))
        return Result::failure(m_file.errorString());
    *out = m_file.read(max);
    if (m_file.error() != QFileDevice::NoError)
        return Result::failure(m_file.errorString());
    return Result::success();
}

qint64 DiskSource::totalSize() const
{
    qint64 total = 0;
    for (const QString &path : m_paths)
        total += QFileInfo(path).size();
    return total;
}
