// Received files on disk: plain names only, never through a link or into
// anything but a regular file, never over a file without being told to; a
// full disk says so. And the files of a send, read from disk.
#include "tinydisk.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/protocolcrc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a comparison
// fails visibly instead of matching an empty file.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates or truncates the file at path and writes data; a failed open is recorded as a test
// failure, but QVERIFY only returns from this helper, so the calling test keeps running.
void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestDownloadFolder : public QObject
{
    Q_OBJECT
private slots:
    // A name with nothing on disk has no existing size, and New creates it; after completing, the
    // size reported is what is on disk.
    void newFile()
    {
        QTemporaryDir dir;
        DownloadFolder folder(dir.path());
        QVERIFY(folder.isValid());
        QCOMPARE(folder.existingSize(QStringLiteral("a.bin")), std::nullopt);
        QString error;
        auto file = folder.open(QStringLiteral("a.bin"), ReceiveFolder::Open::New, &error);
        QVERIFY2(file, qPrintable(error));
        QVERIFY(file->write("hello, world").ok());
        QCOMPARE(file->size(), qint64(12));
        // The first argument to complete cuts the file to that length: twelve written bytes become
        // the five of "hello". The second argument becomes the modification time in seconds, which
        // the next check reads back.
        QVERIFY(file->complete(5, 1500000000).ok());
        QCOMPARE(contents(dir.filePath(QStringLiteral("a.bin"))), QByteArray("hello"));
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("a.bin"))).lastModified().toSecsSinceEpoch(), qint64(1500000000));
        QCOMPARE(folder.existingSize(QStringLiteral("a.bin")), std::optional<qint64>(5));
        // A name that is taken is never made again.
        QVERIFY(!folder.open(QStringLiteral("a.bin"), ReceiveFolder::Open::New, &error));
        // The error is the system's text for a name that already exists.
        QCOMPARE(error, QStringLiteral("File exists"));
        // The first free name puts " (1)" before the extension.
        QCOMPARE(folder.unusedName(QStringLiteral("a.bin")), QStringLiteral("a (1).bin"));
    }

    void replaceAndResume()
    {
        QTemporaryDir dir;
        put(dir.filePath(QStringLiteral("f")), "0123456789");
        DownloadFolder folder(dir.path());
        // The CRC covers only the first 9 of the 10 bytes. Asking for 11 bytes of a 10-byte file
        // gives no value, not a CRC of a shorter prefix.
        QCOMPARE(folder.existingCrc32(QStringLiteral("f"), 9), std::optional<quint32>(ProtocolCrc::crc32("012345678")));
        QCOMPARE(folder.existingCrc32(QStringLiteral("f"), 11), std::nullopt);
        QString error;
        // Resume keeps the existing bytes and appends, so size starts at 10 and "AB" lands after
        // "9".
        auto resumed = folder.open(QStringLiteral("f"), ReceiveFolder::Open::Resume, &error);
        QVERIFY(resumed);
        QCOMPARE(resumed->size(), qint64(10));
        QVERIFY(resumed->write("AB").ok());
        // A length of -1 cuts nothing: all 12 bytes stay.
        QVERIFY(resumed->complete(-1, 0).ok());
        QCOMPARE(contents(dir.filePath(QStringLiteral("f"))), QByteArray("0123456789AB"));
        // Replace empties the file first. Keeping it as a part leaves just the one byte written
        // since.
        auto replaced = folder.open(QStringLiteral("f"), ReceiveFolder::Open::Replace, &error);
        QVERIFY(replaced);
        QCOMPARE(replaced->size(), qint64(0));
        QVERIFY(replaced->write("x").ok());
        replaced->keepPartial();
        QCOMPARE(contents(dir.filePath(QStringLiteral("f"))), QByteArray("x"));
    }

    // Something other than a regular file in the name's place is never
    // written: a link to a file elsewhere, a link to nowhere, a folder, a FIFO.
    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file outside") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
    }
    void notAFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim"));
        put(victim, "precious");
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("name"));
        // Puts the row's kind of object at the name inside the download folder; the link rows
        // point into the other temporary folder.
        if (kind == "link")
            QVERIFY(QFile::link(victim, place));
        else if (kind == "dangling")
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("new")), place));
        else if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("name")));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);
        DownloadFolder folder(dir.path());
        // -1 means something occupies the name but it is not a regular file, unlike nullopt, which
        // means nothing is there.
        QCOMPARE(folder.existingSize(QStringLiteral("name")), std::optional<qint64>(-1));
        QCOMPARE(folder.existingCrc32(QStringLiteral("name"), 1), std::nullopt);
        // Every open mode must refuse and give a reason, including Replace, which would otherwise
        // remove what is there.
        for (auto how : {ReceiveFolder::Open::New, ReceiveFolder::Open::Replace, ReceiveFolder::Open::Resume}) {
            QString error;
            QVERIFY(!folder.open(QStringLiteral("name"), how, &error));
            QVERIFY(!error.isEmpty());
        }
        // Neither the file a link points to nor the target of a dangling link may be written or
        // created.
        QCOMPARE(contents(victim), QByteArray("precious"));
        QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("new"))));
        // Whatever occupies the name counts as taken, so the next free name is offered.
        QCOMPARE(folder.unusedName(QStringLiteral("name")), QStringLiteral("name (1)"));
    }

    void onlyPlainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../x";
        QTest::newRow("folder") << "sub/x";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void onlyPlainNames()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The download folder is the subfolder, so an escape through ".." would create x in the
        // parent, where the final check looks.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        DownloadFolder folder(dir.filePath(QStringLiteral("sub")));
        QString error;
        QVERIFY(!folder.open(name, ReceiveFolder::Open::Replace, &error));
        QCOMPARE(error, QStringLiteral("Not a plain file name"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    }

    void missingFolder()
    {
        DownloadFolder folder(QStringLiteral("/nonexistent/folder"));
        QVERIFY(!folder.isValid());
        QString error;
        QVERIFY(!folder.open(QStringLiteral("a"), ReceiveFolder::Open::New, &error));
        // The error starts with the folder's path, followed by the system's reason.
        QCOMPARE(error, QStringLiteral("/nonexistent/folder: No such file or directory"));
    }

    // A full disk fails the write with the system's reason; what fit stays.
    void fullDisk()
    {
        // TinyDisk provides a very small filesystem so that writes soon run out of room.
        TinyDisk disk(32);
        QVERIFY(disk.isValid());
        DownloadFolder folder(disk.path());
        QString error;
        auto file = folder.open(QStringLiteral("big"), ReceiveFolder::Open::New, &error);
        QVERIFY(file);
        Result written = Result::success();
        // Writes at most 64 pieces of 1024 bytes and stops at the first failure.
        for (int i = 0; i < 64 && written.ok(); ++i)
            written = file->write(QByteArray(1024, 'x'));
        QVERIFY(!written.ok());
        // The system's reason differs with the kind of filesystem TinyDisk set up, so both reasons
        // are allowed.
        QCOMPARE(written.error(), disk.isTmpfs() ? QStringLiteral("No space left on device") : QStringLiteral("File too large"));
        file->keepPartial();
        // Whatever the disk accepted before the failure survives keepPartial.
        QVERIFY(folder.existingSize(QStringLiteral("big")).value_or(0) > 0);
        // The size told is what the disk kept.
        QCOMPARE(folder.existingSize(QStringLiteral("big")), std::optional<qint64>(file->size()));
    }

    // What was written is on disk once the file is kept as a part, or
    // completed, however small the writes.
    void writesReachTheFile_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<bool>("complete");
        QTest::newRow("few small, kept as a part") << 3 << 1000 << false;
        // 200 pieces of 1024 bytes make 204800 bytes.
        QTest::newRow("many small, kept as a part") << 200 << 1024 << false;
        QTest::newRow("many small, completed") << 200 << 1024 << true;
        QTest::newRow("one large, completed") << 1 << 100000 << true;
    }
    void writesReachTheFile()
    {
        QFETCH(int, pieces);
        QFETCH(int, pieceSize);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        DownloadFolder folder(dir.path());
        QString error;
        auto file = folder.open(QStringLiteral("f"), ReceiveFolder::Open::New, &error);
        QVERIFY2(file, qPrintable(error));
        QByteArray all;
        for (int i = 0; i < pieces; ++i) {
            // Each piece is filled with a letter from a to z in turn, and its first byte is its
            // index, so a lost, repeated or reordered piece changes the contents.
            QByteArray piece(pieceSize, char('a' + i % 26));
            piece[0] = char(i);
            QVERIFY(file->write(piece).ok());
            all += piece;
        }
        QCOMPARE(file->size(), qint64(all.size()));
        if (complete)
            QVERIFY(file->complete(-1, 0).ok());
        else
            file->keepPartial();
        // Closing the file, either way, must not change the size it reports.
        QCOMPARE(file->size(), qint64(all.size()));
        QCOMPARE(contents(dir.filePath(QStringLiteral("f"))), all);
    }

    void diskSource()
    {
        QTemporaryDir dir;
        put(dir.filePath(QStringLiteral("one.txt")), "0123456789");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        ::utime(QFile::encodeName(dir.filePath(QStringLiteral("one.txt"))).constData(), nullptr);
        // The count is the length of the path list: the folder and the missing path are counted,
        // and they fail only when opened.
        DiskSource source({dir.filePath(QStringLiteral("one.txt")), dir.filePath(QStringLiteral("folder")),
                           dir.filePath(QStringLiteral("missing"))});
        QCOMPARE(source.fileCount(), 3);
        OutgoingFileInfo info;
        QVERIFY(source.open(0, &info).ok());
        QCOMPARE(info.name, QByteArray("one.txt"));
        QCOMPARE(info.size, qint64(10));
        QVERIFY(info.modified > 1600000000);
        // 0170000 is the POSIX file-type mask and 0100000 marks a regular file.
        QCOMPARE(info.mode & 0170000, 0100000u);
        QByteArray data;
        // read takes an offset and a length. Offset 3 and length 4 give "3456"; offset 8 and
        // length 100 are clipped to the two bytes left, "89"; offset 10, the end, succeeds with no
        // data.
        QVERIFY(source.read(3, 4, &data).ok());
        QCOMPARE(data, QByteArray("3456"));
        QVERIFY(source.read(8, 100, &data).ok());
        QCOMPARE(data, QByteArray("89"));
        QVERIFY(source.read(10, 5, &data).ok());
        QCOMPARE(data, QByteArray());
        // A folder fails with its path and " is not a file"; for a missing path only the leading
        // path is checked.
        QCOMPARE(source.open(1, &info).error(), dir.filePath(QStringLiteral("folder")) + QStringLiteral(" is not a file"));
        QVERIFY(source.open(2, &info).error().startsWith(dir.filePath(QStringLiteral("missing"))));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDownloadFolder)
#include "tst_downloadfolder.moc"
