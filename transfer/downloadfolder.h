#pragma once

#include "transfer/transferfiles.h"

#include <QString>

// The folder received files go into, on disk. Every file is reached through
// the folder's own descriptor by a plain name, so no name leads elsewhere;
// a symbolic link, a folder or a device in a name's place is never opened
// for writing (O_NOFOLLOW, and a check that what opened is a regular file),
// and a new file is made only where no file is (O_EXCL).
class DownloadFolder : public ReceiveFolder
{
public:
    explicit DownloadFolder(const QString &path);
    ~DownloadFolder() override;
    DownloadFolder(const DownloadFolder &) = delete;
    DownloadFolder &operator=(const DownloadFolder &) = delete;

    // Whether the folder could be opened; why not when it could not.
    bool isValid() const { return m_dir >= 0; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    std::optional<qint64> existingSize(const QString &name) const override;
    std::optional<quint32> existingCrc32(const QString &name, qint64 length) const override;
    QString unusedName(const QString &name) const override;
    std::unique_ptr<IncomingFile> open(const QString &name, Open how, QString *error) override;

private:
    QString m_path;
    QString m_error;
    int m_dir = -1;
};
