#pragma once

#include <QList>
#include <QString>
#include <optional>

// What the system says about a device path and about the user, read without
// opening the device, so that reading it never disturbs the equipment. The
// program reads the real system; tests override the readers with facts of
// their own.
class DeviceFacts
{
public:
    enum class Kind {
        Missing,       // nothing there, or a link that leads nowhere
        Terminal,      // a terminal device: a serial port, a USB adapter, a pseudo-terminal
        OtherDevice,   // a device of another kind, such as /dev/null
        File,
        Folder,
        Other,         // a pipe or a socket
    };

    struct File {
        Kind kind = Kind::Missing;
        QString target;      // the path with every link resolved
        uint owner = 0;
        uint group = 0;
        uint mode = 0;       // permission bits
        QString ownerName;
        QString groupName;
    };

    struct User {
        QString name;
        uint uid = 0;
        QList<uint> loginGroups;     // the groups this login runs with
        QList<uint> accountGroups;   // the groups the account is in now
    };

    // Another program that has the device.
    struct Holder {
        qint64 pid = 0;
        QString program;     // its name; empty when the system does not show it
    };

    virtual ~DeviceFacts() = default;

    virtual File file(const QString &path) const;
    virtual User user() const;
    // A live process other than this one that holds a lock file for the
    // device, under its own path or the one its links lead to, or that has
    // the device open as /proc shows (for a user other than root, only that
    // user's processes show there).
    virtual std::optional<Holder> holder(const QString &path) const;

    // The name of a lock file for the device at path: "LCK..ttyUSB0".
    static QString lockName(const QString &path);
    // The lock file of the device that the process pid holds, in whichever
    // of the usual folders it is; empty when none.
    static QString lockFileOf(qint64 pid, const QString &device);
};
