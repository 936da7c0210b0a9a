#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

// How the protocol engines reach files: a sender reads the files it offers
// through a OutgoingFiles, a receiver writes what arrives through a
// ReceiveFolder. The program gives them files on disk; tests give them
// memory.

// A file a sender offers.
struct OutgoingFileInfo
{
    QByteArray name;        // the name sent to the far end: UTF-8, no folders
    qint64 size = 0;
    qint64 modified = 0;    // seconds since 1970-01-01 UTC; 0 when not known
    quint32 mode = 0;       // Unix file type and permission bits; 0 when not known
};

// The files of one send, in order, for a sender to read.
class OutgoingFiles
{
public:
    virtual ~OutgoingFiles() = default;
    virtual int fileCount() const = 0;
    // Opens file number index (from 0) for reading; an open file closes first.
    virtual Result open(int index, OutgoingFileInfo *info) = 0;
    // Reads up to max bytes from offset of the open file into *out; fewer
    // only at its end, none past it.
    virtual Result read(qint64 offset, qint64 max, QByteArray *out) = 0;
    virtual void close() = 0;
};

// A file being received.
class IncomingFile
{
public:
    virtual ~IncomingFile() = default;
    // Appends bytes; they may wait in a buffer until a later write or the
    // file's end. A failure (a full disk) ends the transfer.
    virtual Result write(QByteArrayView data) = 0;
    // Bytes in the file, a resumed start included; after keepPartial(), the
    // bytes kept.
    virtual qint64 size() const = 0;
    // The whole file has arrived: cut it to length when length >= 0, give it
    // the modification time when modified > 0, and close it.
    virtual Result complete(qint64 length, qint64 modified) = 0;
    // The transfer stopped short: close, keeping what arrived, with its length.
    virtual void keepPartial() = 0;
    // Where the file is, for messages.
    virtual QString location() const = 0;
};

// The folder received files go into. Names are plain names (see
// plainFileName); the folder never follows a symbolic link in its place.
class ReceiveFolder
{
public:
    enum class Open {
        New,      // fails when the name is taken
        Replace,  // empties the regular file of that name, or makes it
        Resume,   // appends to the regular file of that name
    };

    virtual ~ReceiveFolder() = default;
    // The size of the file of that name, or nothing when the name is free.
    // A name taken by something other than a regular file (a link, a
    // folder) reports -1.
    virtual std::optional<qint64> existingSize(const QString &name) const = 0;
    // The CRC-32 of the first length bytes of the regular file of that name,
    // or nothing when it cannot be read or is shorter.
    virtual std::optional<quint32> existingCrc32(const QString &name, qint64 length) const = 0;
    // name when it is free, else the first free keepBothName(name, n).
    virtual QString unusedName(const QString &name) const = 0;
    // Opens name for writing; on failure returns nothing with the reason in *error.
    virtual std::unique_ptr<IncomingFile> open(const QString &name, Open how, QString *error) = 0;
};

// A receiver that finds the offered name taken asks its owner what to do.
struct ExistingFile
{
    QString name;           // the plain name that is taken
    qint64 existingSize = 0;
    qint64 offeredSize = -1;   // -1 when the far end did not say
};

enum class ExistingFileAnswer { Overwrite, KeepBoth, Skip };
