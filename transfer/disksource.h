#pragma once

#include "transfer/transferfiles.h"

#include <QFile>
#include <QStringList>

// The files of a send, read from disk in the order given. Each is offered
// under its own name, without its folder.
class DiskSource : public OutgoingFiles
{
public:
    explicit DiskSource(const QStringList &paths);

    int fileCount() const override { return int(m_paths.size()); }
    Result open(int index, OutgoingFileInfo *info) override;
    Result read(qint64 offset, qint64 max, QByteArray *out) override;
    void close() override { m_file.close(); }

    // The sum of the files' sizes, for a batch's progress.
    qint64 totalSize() const;

private:
    QStringList m_paths;
    QFile m_file;
};
