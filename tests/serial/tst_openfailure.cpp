// Why a device cannot be opened: what the system shows about the path, the
// user and other programs, and the message that says what to do.

#include "holderprocess.h"
#include "ptypair.h"
#include "serial/deviceport.h"
#include "serial/openfailure.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

using Kind = DeviceFacts::Kind;
using Access = OpenFailure::Access;

// Group ids used as plain numbers in the facts and never looked up. The fake device belongs to
// dialout; membership in plugdev gives no access to it.
constexpr uint dialout = 20;
constexpr uint plugdev = 46;

// Facts told by the test: one device, one user, perhaps a holder.
class GivenFacts : public DeviceFacts
{
public:
    // The same device, user and holder are returned for any path, since the path arguments are
    // ignored. Each row therefore fully decides what explain and access see.
    File device;
    User who;
    std::optional<Holder> heldBy;

    File file(const QString &) const override { return device; }
    User user() const override { return who; }
    std::optional<Holder> holder(const QString &) const override { return heldBy; }
};

// The fake adapter is a terminal owned by root (uid 0) in group dialout, mode 0660 unless a row
// gives another. Rows may later change its kind and target.
DeviceFacts::File usbAdapter(uint mode = 0660)
{
    DeviceFacts::File f;
    f.kind = Kind::Terminal;
    f.target = QStringLiteral("/dev/ttyUSB0");
    f.owner = 0;
    f.group = dialout;
    f.mode = mode;
    f.ownerName = QStringLiteral("root");
    f.groupName = QStringLiteral("dialout");
    return f;
}

// The folder where QSerialPort leaves its lock files: the first of its
// list that this user may write to.
QString serialLockFolder()
{
    // The first folder that is both readable and writable is returned. If there is none, the
    // result is an empty string.
    for (const char *folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QFileInfo info{QLatin1String(folder)};
        if (info.isReadable() && info.isWritable())
            return QLatin1String(folder);
    }
    return QString();
}

// Alice has uid 1000 and two group lists. The first is the groups of the current login, the second
// the groups her account has now; rows vary them apart to reach GroupNotInThisLogin.
DeviceFacts::User alice(QList<uint> loginGroups, QList<uint> accountGroups)
{
    return {QStringLiteral("alice"), 1000, std::move(loginGroups), std::move(accountGroups)};
}

} // namespace

class TestOpenFailure : public QObject
{
    Q_OBJECT
private slots:
    void accessByOwnerGroupAndMode_data();
    void accessByOwnerGroupAndMode();
    void messages_data();
    void messages();
    void pathsThatAreNoSerialDevice_data();
    void pathsThatAreNoSerialDevice();
    void deviceLockedByAnotherProgramNamesIt();
    void holdersShowInProcAndLockFiles();
};

void TestOpenFailure::accessByOwnerGroupAndMode_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QList<uint>>("loginGroups");
    QTest::addColumn<QList<uint>>("accountGroups");
    QTest::addColumn<int>("access");

    // Each list includes 1000, alice's own group; inDialout adds dialout and other adds plugdev.
    const QList<uint> none, inDialout{1000, dialout}, other{1000, plugdev};
    QTest::newRow("in the group") << 0660u << 1000u << inDialout << inDialout << int(Access::Allowed);
    QTest::newRow("not in the group") << 0660u << 1000u << other << other << int(Access::NotInGroup);
    QTest::newRow("joined after this login") << 0660u << 1000u << other << inDialout << int(Access::GroupNotInThisLogin);
    // Mode 0640 lets the group only read, so a group member gets OwnerOnly, the same answer as
    // mode 0600.
    QTest::newRow("group may only read") << 0640u << 1000u << inDialout << inDialout << int(Access::OwnerOnly);
    QTest::newRow("owner only") << 0600u << 1000u << inDialout << inDialout << int(Access::OwnerOnly);
    // Uid 0 owns the device, so mode 0600 allows it even with no groups. The "root" row has the
    // same inputs and result because the owner is uid 0.
    QTest::newRow("the owner") << 0600u << 0u << none << none << int(Access::Allowed);
    // Mode 0666 grants read and write to everybody, so the group lists do not matter.
    QTest::newRow("everybody") << 0666u << 1000u << other << other << int(Access::Allowed);
    QTest::newRow("root") << 0600u << 0u << none << none << int(Access::Allowed);
}

void TestOpenFailure::accessByOwnerGroupAndMode()
{
    QFETCH(uint, mode);
    QFETCH(uint, uid);
    QFETCH(QList<uint>, loginGroups);
    QFETCH(QList<uint>, accountGroups);
    QFETCH(int, access);
    DeviceFacts::File device = usbAdapter(mode);
    DeviceFacts::User user = alice(loginGroups, accountGroups);
    // The uid from the row replaces alice's 1000, which is how the rows reach the owner case.
    user.uid = uid;
    QCOMPARE(int(OpenFailure::access(device, user)), access);
}

void TestOpenFailure::messages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QList<uint>>("loginGroups");
    QTest::addColumn<QList<uint>>("accountGroups");
    QTest::addColumn<qint64>("holderPid");   // 0: nobody holds it
    QTest::addColumn<QString>("holderName");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("message");

    const QString usb = QStringLiteral("/dev/ttyUSB0");
    const QList<uint> inDialout{1000, dialout}, other{1000, plugdev};
    // Most rows share PermissionError and only change the system text. The message is chosen from
    // the facts, the holder and the kind, not from the error code alone.
    const int permission = QSerialPort::PermissionError;
    const QString denied = QStringLiteral("Permission denied");

    QTest::newRow("not in the group")
        << usb << int(Kind::Terminal) << 0660u << other << other << qint64(0) << "" << permission << denied
        << "Could not open /dev/ttyUSB0: your user alice may not use it. The device belongs to the group \"dialout\"; "
           "add your user to that group with the command\nsudo usermod -aG dialout alice\nand then log out and log in "
           "again: a new group takes effect only in a new login.";
    // Alice's account is in dialout but her login is not. The message tells her to log in again,
    // not to run usermod.
    QTest::newRow("joined after this login")
        << usb << int(Kind::Terminal) << 0660u << other << inDialout << qint64(0) << "" << permission << denied
        << "Could not open /dev/ttyUSB0: your user alice is in the device's group \"dialout\", but this login "
           "started before it joined the group. Log out and log in again (or restart the computer) to use the device.";
    QTest::newRow("owner only")
        << usb << int(Kind::Terminal) << 0600u << inDialout << inDialout << qint64(0) << "" << permission << denied
        << "Could not open /dev/ttyUSB0: only its owner root may use it, and its group \"dialout\" may not. Ask the "
           "administrator of this computer for access to the device.";
    // A known holder with a program name gives the program and its pid, and the system text is not
    // shown.
    QTest::newRow("busy, program shown")
        << usb << int(Kind::Terminal) << 0660u << inDialout << inDialout << qint64(4711) << "minicom" << permission
        << "Device or resource busy"
        << "Could not open /dev/ttyUSB0: it is in use by minicom (process 4711). Close it there, or choose another device.";
    // A holder without a name is shown only as "process 4711". Here the system text is the one
    // about locking.
    QTest::newRow("busy, program not shown")
        << usb << int(Kind::Terminal) << 0660u << inDialout << inDialout << qint64(4711) << "" << permission
        << "Permission error while locking the device"
        << "Could not open /dev/ttyUSB0: it is in use by process 4711. Close it there, or choose another device.";
    // A holder of another user does not show: the user may use the device,
    // so something holds it.
    QTest::newRow("busy, holder hidden")
        << usb << int(Kind::Terminal) << 0660u << inDialout << inDialout << qint64(0) << "" << permission
        << "Device or resource busy"
        << "Could not open /dev/ttyUSB0: it is in use by another program (Device or resource busy).";
    // A holder present on a device alice may not use gives the busy message, not the group advice.
    QTest::newRow("busy wins over permission")
        << usb << int(Kind::Terminal) << 0660u << other << other << qint64(4711) << "picocom" << permission << denied
        << "Could not open /dev/ttyUSB0: it is in use by picocom (process 4711). Close it there, or choose another device.";
    // Opened through a link, the message names the path as given and, in brackets, the target from
    // the facts. Here that target stays /dev/ttyUSB0, set by usbAdapter.
    QTest::newRow("stable name")
        << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" << int(Kind::Terminal) << 0660u << other
        << other << qint64(0) << "" << permission << denied
        << "Could not open /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (now /dev/ttyUSB0): your "
           "user alice may not use it. The device belongs to the group \"dialout\"; add your user to that group with "
           "the command\nsudo usermod -aG dialout alice\nand then log out and log in again: a new group takes effect "
           "only in a new login.";
    QTest::newRow("missing")
        << usb << int(Kind::Missing) << 0u << inDialout << inDialout << qint64(0) << ""
        << int(QSerialPort::DeviceNotFoundError) << "No such file or directory"
        << "Could not open /dev/ttyUSB0: there is no such device. If it is a USB adapter, check that it is plugged in.";
    // DeviceNotFoundError on a device that still looks like a terminal gives the same
    // missing-device message as a path with nothing there.
    QTest::newRow("gone while opening")
        << usb << int(Kind::Terminal) << 0660u << inDialout << inDialout << qint64(0) << ""
        << int(QSerialPort::DeviceNotFoundError) << "No such device"
        << "Could not open /dev/ttyUSB0: there is no such device. If it is a USB adapter, check that it is plugged in.";
    // UnsupportedOperationError is told apart by kind. A plain file is named as a file, and a
    // terminal gets the shorter "not a serial device".
    QTest::newRow("a file") << "/home/alice/port" << int(Kind::File) << 0644u << inDialout << inDialout << qint64(0)
                            << "" << int(QSerialPort::UnsupportedOperationError) << "Inappropriate ioctl for device"
                            << "Could not open /home/alice/port: it is a file, not a serial device.";
    QTest::newRow("a terminal without serial controls")
        << usb << int(Kind::Terminal) << 0660u << inDialout << inDialout << qint64(0) << ""
        << int(QSerialPort::UnsupportedOperationError) << "Inappropriate ioctl for device"
        << "Could not open /dev/ttyUSB0: it is not a serial device.";
    // Any other error falls back to the system text, ended with a full stop.
    QTest::newRow("another failure") << usb << int(Kind::Terminal) << 0660u << inDialout << inDialout << qint64(0)
                                     << "" << int(QSerialPort::ResourceError) << "Input/output error"
                                     << "Could not open /dev/ttyUSB0: Input/output error.";
}

void TestOpenFailure::messages()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(uint, mode);
    QFETCH(QList<uint>, loginGroups);
    QFETCH(QList<uint>, accountGroups);
    QFETCH(qint64, holderPid);
    QFETCH(QString, holderName);
    QFETCH(int, error);
    QFETCH(QString, systemText);
    QFETCH(QString, message);

    GivenFacts facts;
    facts.device = usbAdapter(mode);
    // The row's kind overrides usbAdapter's. Missing clears the target and File points it at the
    // row's path; any other kind keeps /dev/ttyUSB0.
    facts.device.kind = Kind(kind);
    if (facts.device.kind == Kind::Missing)
        facts.device.target.clear();
    else if (facts.device.kind == Kind::File)
        facts.device.target = path;
    facts.who = alice(loginGroups, accountGroups);
    // holderPid 0 leaves heldBy empty, so explain sees nobody holding the device.
    if (holderPid != 0)
        facts.heldBy = DeviceFacts::Holder{holderPid, holderName};
    QCOMPARE(OpenFailure::explain(path, QSerialPort::SerialPortError(error), systemText, facts), message);
}

// A file, a folder, a device of another kind and a path with nothing there
// are told apart.
void TestOpenFailure::pathsThatAreNoSerialDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a file") << "file" << "it is a file, not a serial device";
    QTest::newRow("a folder") << "folder" << "it is a folder, not a serial device";
    QTest::newRow("/dev/null") << "null" << "it is not a serial device";
    QTest::newRow("missing") << "missing" << "there is no such device. If it is a USB adapter, check that it is plugged in";
    QTest::newRow("a link to nothing") << "dangling" << "there is no such device. If it is a USB adapter, check that it is plugged in";
}

// This test opens a real DevicePort on real paths, so the facts come from the file system rather
// than from GivenFacts.
void TestOpenFailure::pathsThatAreNoSerialDevice()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("ttyVelmora"));
    // For "missing" nothing is created, so the temporary path simply does not exist.
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("folder")) {
        // For "folder" the temporary folder itself is opened.
        path = dir.path();
    } else if (kind == QLatin1String("null")) {
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("dangling")) {
        // The link points to a name that is never created, so the path exists only as a dangling
        // link.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    }

    DevicePort port(path);
    const Result r = port.setPortOpen(true);
    QVERIFY(!r.ok());
    // The real open error has the same shape as explain's messages: "Could not open <path>:
    // <why>."
    QCOMPARE(r.error(), QStringLiteral("Could not open %1: %2.").arg(path, why));
    QVERIFY(!port.portOpen());
}

// Another program holds the device by a lock file of the kind this program
// also leaves: opening is refused, and the message names that program.
void TestOpenFailure::deviceLockedByAnotherProgramNamesIt()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    HolderProcess sleeper;
    QVERIFY(sleeper.isRunning());
    // The lock takes the name DeviceFacts::lockName gives the slave path and sits in the first
    // usable lock folder.
    const QString lockPath = QDir(serialLockFolder()).filePath(DeviceFacts::lockName(pty.slavePath()));
    QFile lock(lockPath);
    QVERIFY2(lock.open(QIODevice::WriteOnly), qPrintable(lockPath));
    // The lock holds, on separate lines, the pid of a running process, a program name and this
    // machine's host name.
    lock.write(QByteArray::number(sleeper.pid()) + "\nsleep\n" + QSysInfo::machineHostName().toLocal8Bit() + '\n');
    lock.close();

    DevicePort port(pty.slavePath());
    const Result r = port.setPortOpen(true);
    // The lock is removed before any check. A failing QVERIFY returns at once and would otherwise
    // leave the file behind.
    QFile::remove(lockPath);
    QVERIFY(!r.ok());
    // The name and pid in the message match what the lock file recorded for the running process.
    QCOMPARE(r.error(), QStringLiteral("Could not open %1: it is in use by sleep (process %2). Close it there, or "
                                       "choose another device.")
                            .arg(pty.slavePath())
                            .arg(sleeper.pid()));
    QVERIFY(!port.portOpen());
}

// What the real system shows: another process with the device open, found by
// its own path or through a link; a lock file of a live process; none of
// this process's own.
void TestOpenFailure::holdersShowInProcAndLockFiles()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("adapter"));
    QVERIFY(QFile::link(pty.slavePath(), link));
    // A plain DeviceFacts reads the real system, unlike GivenFacts.
    const DeviceFacts facts;

    // The pair itself keeps the device open in this process: not another's.
    QVERIFY(!facts.holder(pty.slavePath()));
    // file() follows the link: it reports a terminal whose target is the slave path.
    QCOMPARE(facts.file(link).kind, Kind::Terminal);
    QCOMPARE(facts.file(link).target, pty.slavePath());

    {
        // While the holder process runs, it must be found both by the device's own path and
        // through the link, with its pid and program name. Once the block ends, nobody holds the
        // device again.
        HolderProcess holder(pty.slavePath());
        QVERIFY(holder.isRunning());
        for (const QString &path : {pty.slavePath(), link}) {
            const std::optional<DeviceFacts::Holder> h = facts.holder(path);
            QVERIFY2(h, qPrintable(path));
            QCOMPARE(h->pid, holder.pid());
            QCOMPARE(h->program, QStringLiteral("sleep"));
        }
    }
    QVERIFY(!facts.holder(pty.slavePath()));

    // The lock goes into /tmp, named by lockName.
    const QString lockPath = QStringLiteral("/tmp/") + DeviceFacts::lockName(pty.slavePath());
    // The lambda writes the pid right-aligned in ten characters followed by a newline. It returns
    // true only if the file opened and something was written.
    auto writeLock = [&](qint64 pid) {
        QFile lock(lockPath);
        return lock.open(QIODevice::WriteOnly) && lock.write(QByteArray::number(pid).rightJustified(10) + '\n') > 0;
    };
    HolderProcess locker;
    // A lock naming a live process makes that process the holder, found here through the link.
    QVERIFY(writeLock(locker.pid()));
    const std::optional<DeviceFacts::Holder> h = facts.holder(link);
    QVERIFY(h);
    QCOMPARE(h->pid, locker.pid());
    // Opening WriteOnly replaces the previous content. A lock that names this process's own pid is
    // not reported as another holder.
    QVERIFY(writeLock(::getpid()));
    QVERIFY(!facts.holder(link));
    // The lock is removed by hand; unlike the temporary folder, /tmp is not cleaned up by the
    // test.
    QFile::remove(lockPath);
}

QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_openfailure.moc"
