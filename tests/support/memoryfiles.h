#pragma once

#include "transfer/plainfilename.h"
#include "transfer/protocolcrc.h"
#include "transfer/transferfiles.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <tuple>

// Files in memory for the protocol engines' tests and fuzz targets.

// The files of a send: names and contents, read as a disk would give them.
class MemorySource : public OutgoingFiles
{
public:
    struct File {
        QByteArray name;
        QByteArray data;
        qint64 modified = 0;
        quint32 mode = 0100644;
    };
    QList<File> files;
    // Reads of the file with this index fail (from this offset on) with "Input/output error".
    int failingFile = -1;
    qint64 failFrom = 0;

    int opens = 0;
    int closes = 0;
    // Every read, as (file index, offset, length asked).
    QList<std::tuple<int, qint64, qint64>> reads;

    int fileCount() const override { return int(files.size()); }
    Result open(int index, OutgoingFileInfo *info) override
    {
        if (index < 0 || index >= files.size())
            return Result::failure(QStringLiteral("No such file"));
        ++opens;
        m_open = index;
        const File &f = files[index];
        *info = {f.name, f.data.size(), f.modified, f.mode};
        return Result::success();
    }
    Result read(qint64 offset, qint64 max, QByteArray *out) override
    {
        reads.append({m_open, offset, max});
        if (m_open < 0)
            return Result::failure(QStringLiteral("No file is open"));
        if (m_open == failingFile && offset + max > failFrom)
            return Result::failure(QStringLiteral("Input/output error"));
        *out = files[m_open].data.mid(offset, max);
        return Result::success();
    }
    void close() override
    {
        if (m_open >= 0)
            ++closes;
        m_open = -1;
    }

private:
    int m_open = -1;
};

// A folder in memory. Names are checked to be plain names; a capacity in
// bytes plays a full disk; names can be marked as links, which are never
// written through.
class MemoryFolder : public ReceiveFolder
{
public:
    struct Entry {
        QByteArray data;
        qint64 modified = 0;
        bool partial = false;   // kept after a transfer stopped short
        bool open = false;
    };
    QMap<QString, Entry> files;
    QSet<QString> links;          // names held by a symbolic link
    qint64 capacity = -1;         // bytes the folder can hold in all; -1 no limit
    QStringList opened;           // "name:new", "name:replace", "name:resume", in order
    QStringList refusedNames;     // names that broke the plain-name rule (must stay empty)

    qint64 used() const
    {
        qint64 n = 0;
        for (const Entry &e : files)
            n += e.data.size();
        return n;
    }

    std::optional<qint64> existingSize(const QString &name) const override
    {
        if (links.contains(name))
            return -1;
        const auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional<qint64>(it->data.size());
    }
    std::optional<quint32> existingCrc32(const QString &name, qint64 length) const override
    {
        const auto it = files.find(name);
        if (links.contains(name) || it == files.end() || it->data.size() < length)
            return std::nullopt;
        return ProtocolCrc::crc32(QByteArrayView(it->data).first(length));
    }
    QString unusedName(const QString &name) const override
    {
        if (!existingSize(name))
            return name;
        for (int n = 1;; ++n) {
            const QString candidate = keepBothName(name, n);
            if (!existingSize(candidate))
                return candidate;
        }
    }
    std::unique_ptr<IncomingFile> open(const QString &name, Open how, QString *error) override;

private:
    class File;
};

class MemoryFolder::File : public IncomingFile
{
public:
    File(MemoryFolder &folder, const QString &name) : m_folder(folder), m_name(name) {}
    Result write(QByteArrayView data) override
    {
        Entry &e = m_folder.files[m_name];
        if (m_folder.capacity >= 0 && m_folder.used() + data.size() > m_folder.capacity) {
            const qint64 room = qMax<qint64>(0, m_folder.capacity - m_folder.used());
            e.data.append(data.first(room));
            return Result::failure(QStringLiteral("No space left on device"));
        }
        e.data.append(data);
        return Result::success();
    }
    qint64 size() const override { return m_folder.files[m_name].data.size(); }
    Result complete(qint64 length, qint64 modified) override
    {
        Entry &e = m_folder.files[m_name];
        if (length >= 0 && e.data.size() > length)
            e.data.truncate(length);
        if (modified > 0)
            e.modified = modified;
        e.open = false;
        e.partial = false;
        return Result::success();
    }
    void keepPartial() override
    {
        Entry &e = m_folder.files[m_name];
        e.open = false;
        e.partial = true;
    }
    QString location() const override { return m_name; }

private:
    MemoryFolder &m_folder;
    QString m_name;
};

inline std::unique_ptr<IncomingFile> MemoryFolder::open(const QString &name, Open how, QString *error)
{
    if (name != plainFileName(name.toUtf8()))
        refusedNames << name;
    if (links.contains(name)) {
        *error = QStringLiteral("Too many levels of symbolic links");
        return nullptr;
    }
    const bool exists = files.contains(name);
    if (how == Open::New && exists) {
        *error = QStringLiteral("File exists");
        return nullptr;
    }
    if (how == Open::Resume && !exists) {
        *error = QStringLiteral("No such file or directory");
        return nullptr;
    }
    Entry &e = files[name];
    if (how != Open::Resume)
        e.data.clear();
    e.open = true;
    e.partial = false;
    opened << name + (how == Open::New ? QStringLiteral(":new") : how == Open::Replace ? QStringLiteral(":replace") : QStringLiteral(":resume"));
    return std::make_unique<File>(*this, name);
}

// Bytes 0..n-1 of a fixed pseudo-random sequence (every value, in no order).
inline QByteArray patternBytes(qsizetype n, quint32 seed = 1)
{
    QByteArray out(n, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}
