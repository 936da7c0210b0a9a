#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of a few kilobytes for the log's full-disk cases. Where the
// test may mount (it runs as root), it is a tmpfs of that size, mounted in a
// mount namespace of the test's own so nothing else sees it; it can be made
// read-only, and "freeing space" grows it. Elsewhere the same is played with
// the process's file size limit (RLIMIT_FSIZE): a write past the limit fails
// with "File too large" as a write to a full disk fails with "No space left
// on device", and raising the limit frees the space; read-only is then a
// folder under /proc, where no file can be made.
class TinyDisk
{
public:
    explicit TinyDisk(int kilobytes);
    ~TinyDisk();
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    bool isTmpfs() const { return m_mounted; }
    // A folder on the disk.
    QString path() const { return m_path; }

    // Gives the disk room for this many kilobytes in all.
    bool grow(int kilobytes);
    // A folder where no file can be made (a read-only tmpfs when mounted).
    QString readOnlyFolder();

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_readOnly;
};
