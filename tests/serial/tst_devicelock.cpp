// One device, one owner: a device is locked by what its path leads to, so a
// second opening through any name (the device itself, a link, a by-id link,
// another link) fails and names the holder, another process; a holder that
// leaves no lock file but locks the descriptor is seen too. Remote addresses
// are no devices and are never locked.

#include "portholder.h"
#include "ptypair.h"
#include "serial/deviceport.h"
#include "serial/heldlocks.h"
#include "serial/rawtcpport.h"
#include "scriptedwaitbox.h"
#include "fakeclock.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The names a test reaches one pty by, in a temporary folder.
struct Names
{
    PtyPair pty;
    QTemporaryDir dir;

    // "device" is the pty itself; the others are links to it, made on
    // first use: "link", "other link", "link to link", and "by-id" as udev
    // names a USB adapter.
    QString path(const QString &name)
    {
        if (name == QLatin1String("device"))
            return pty.slavePath();
        if (name == QLatin1String("link to link")) {
            const QString path = dir.filePath(QStringLiteral("chain"));
            if (!QFileInfo::exists(path))
                QFile::link(this->path(QStringLiteral("link")), path);
            return path;
        }
        QString path = dir.filePath(name);
        if (name == QLatin1String("by-id")) {
            QDir(dir.path()).mkpath(QStringLiteral("serial/by-id"));
            path = dir.filePath(QStringLiteral("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        }
        if (!QFileInfo::exists(path))
            QFile::link(pty.slavePath(), path);
        return path;
    }

    // "LCK..pts_3" for /dev/pts/3.
    QString lockName() const
    {
        return QStringLiteral("LCK..") + pty.slavePath().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    }
};

// "Could not open <path>: ..." shows where a link leads.
QString shown(const QString &path, const QString &device)
{
    return path == device ? path : QStringLiteral("%1 (now %2)").arg(path, device);
}

} // namespace

class TestDeviceLock : public QObject
{
    Q_OBJECT
private slots:
    void secondOpeningFailsThroughAnyName_data();
    void secondOpeningFailsThroughAnyName();
    void descriptorLockAloneKeepsTheDevice();
    void addressesAreNotLocked();
    void heldLocksTable();
};

void TestDeviceLock::secondOpeningFailsThroughAnyName_data()
{
    QTest::addColumn<QString>("first");    // the name the other process opens
    QTest::addColumn<QString>("second");   // the name this one tries
    QTest::newRow("link, then the device") << "link" << "device";
    QTest::newRow("device, then a link") << "device" << "link";
    QTest::newRow("by-id link, then the device") << "by-id" << "device";
    QTest::newRow("device, then a by-id link") << "device" << "by-id";
    QTest::newRow("two links to one pty") << "link" << "other link";
    QTest::newRow("a link to a link, then the link") << "link to link" << "link";
    QTest::newRow("the same name twice") << "link" << "link";
}

void TestDeviceLock::secondOpeningFailsThroughAnyName()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Names names;
    QVERIFY(names.pty.isValid() && names.dir.isValid());
    const QString device = names.pty.slavePath();

    std::optional<PortHolder> other(std::in_place, names.path(first));
    QVERIFY2(other->isOpen(), qPrintable(other->said()));
    // Its lock file is named after the device, not after the name it used.
    QCOMPARE(QFileInfo(other->lockFile()).fileName(), names.lockName());
    QVERIFY(QFile::exists(other->lockFile()));

    DevicePort port(names.path(second));
    const Result r = port.setPortOpen(true);
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), QStringLiteral("Could not open %1: it is in use by portholder (process %2). Close it there, "
                                       "or choose another device.")
                            .arg(shown(names.path(second), device))
                            .arg(other->pid()));
    QVERIFY(!port.portOpen());
    QVERIFY(HeldLocks::paths().isEmpty());

    // Once the other has closed it, the device opens here through that name,
    // locked under the same lock file, which goes again when it closes.
    const QString lock = other->lockFile();
    QVERIFY(other->stop());
    other.reset();
    QVERIFY(!QFile::exists(lock));
    const Result again = port.setPortOpen(true);
    QVERIFY2(again.ok(), qPrintable(again.error()));
    QCOMPARE(HeldLocks::paths(), QStringList{lock});
    QVERIFY(QFile::exists(lock));
    QVERIFY(port.output("x").ok());
    QCOMPARE(names.pty.read(1), QByteArray("x"));
    QVERIFY(port.setPortOpen(false).ok());
    QVERIFY(!QFile::exists(lock));
    QVERIFY(HeldLocks::paths().isEmpty());
}

// A program that leaves no lock file but holds flock() on the device, here
// the flock command, keeps it as well, and is named.
void TestDeviceLock::descriptorLockAloneKeepsTheDevice()
{
    Names names;
    QVERIFY(names.pty.isValid());
    const QString link = names.path(QStringLiteral("link"));
    QProcess locker;
    locker.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--close"), names.pty.slavePath(),
                                           QStringLiteral("sleep"), QStringLiteral("60")});
    QVERIFY(locker.waitForStarted());
    const auto lockedElsewhere = [&] {
        const int fd = ::open(QFile::encodeName(names.pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
        return held;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lockedElsewhere(), 5000);

    DevicePort port(link);
    const Result r = port.setPortOpen(true);
    const qint64 lockerPid = locker.processId();
    locker.kill();
    locker.waitForFinished();
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), QStringLiteral("Could not open %1: it is in use by flock (process %2). Close it there, or "
                                       "choose another device.")
                            .arg(shown(link, names.pty.slavePath()))
                            .arg(lockerPid));
    QVERIFY(!port.portOpen());
    // Nothing of the refused opening is left behind.
    QVERIFY(HeldLocks::paths().isEmpty());
    QVERIFY2(port.setPortOpen(true).ok(), "free again once the other has gone");
    QVERIFY(port.setPortOpen(false).ok());
}

// A network address is no file: two ports may open the same one, and the
// server decides.
void TestDeviceLock::addressesAreNotLocked()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    FakeClock clock;
    ScriptedWaitBox box;
    const DeviceUrl url = *DeviceUrl::parse(QStringLiteral("socket://127.0.0.1:%1").arg(server.serverPort()));
    RawTcpPort a(url, clock, box), b(url, clock, box);
    QVERIFY(a.setPortOpen(true).ok());
    QVERIFY(b.setPortOpen(true).ok());
    QVERIFY(HeldLocks::paths().isEmpty());
}

// The table a signal handler reads: slots are noted and forgotten, a full
// table notes no more, and unlinkAll() removes the files noted only.
void TestDeviceLock::heldLocksTable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    for (int i = 0; i <= HeldLocks::capacity; ++i) {
        files << dir.filePath(QStringLiteral("LCK..ttyUSB%1").arg(i));
        QFile f(files.last());
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(HeldLocks::add(QString()), 0);
    QCOMPARE(HeldLocks::add(QString(5000, QLatin1Char('x'))), 0);
    QList<int> noted;
    for (int i = 0; i < HeldLocks::capacity; ++i) {
        noted << HeldLocks::add(files.at(i));
        QVERIFY(noted.last() >= 1 && noted.last() <= HeldLocks::capacity);
    }
    QCOMPARE(HeldLocks::add(files.last()), 0);
    QCOMPARE(HeldLocks::paths().size(), HeldLocks::capacity);

    // A forgotten slot is free for the next lock, and its file stays.
    HeldLocks::remove(noted.at(0));
    HeldLocks::remove(0);
    QVERIFY(!HeldLocks::paths().contains(files.at(0)));
    noted[0] = HeldLocks::add(files.last());
    QVERIFY(noted[0] != 0);

    HeldLocks::unlinkAll();
    QVERIFY(QFile::exists(files.at(0)));
    for (int i = 1; i <= HeldLocks::capacity; ++i)
        QVERIFY2(!QFile::exists(files.at(i)), qPrintable(files.at(i)));
    for (int slot : noted)
        HeldLocks::remove(slot);
    QVERIFY(HeldLocks::paths().isEmpty());
}

QTEST_GUILESS_MAIN(TestDeviceLock)
#include "tst_devicelock.moc"
