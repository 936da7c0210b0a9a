/*
 * Turns a device path, the system's facts about it and QSerialPort's error into one sentence for
 * the user, each built by couldNotOpen as "Could not open <path>: <why>." beforeOpening looks only
 * at the kind of node at the path. explain first rules out a missing or non-serial path, passes on
 * other errors with the system's own text, and for a refusal tries, in order, a known holder
 * process, then the permission bits through access, and only then a general in-use sentence.
 */
#include "serial/openfailure.h"

namespace {

using Kind = DeviceFacts::Kind;

// "Could not open /dev/serial/by-id/usb-… (now /dev/ttyUSB0): <why>."
QString couldNotOpen(const QString &path, const DeviceFacts::File &file, const QString &why)
{
    // The link target is shown only when it is set and differs from the path, e.g.
    // "/dev/serial/by-id/x (now /dev/ttyUSB0)"; an empty target, or one equal to the path, shows
    // the path alone.
    const QString shown = file.target.isEmpty() || file.target == path
        ? path
        : QStringLiteral("%1 (now %2)").arg(path, file.target);
    return QStringLiteral("Could not open %1: %2.").arg(shown, why);
}

QString notThere(const QString &path, const DeviceFacts::File &file)
{
    return couldNotOpen(path, file,
                        QStringLiteral("there is no such device. If it is a USB adapter, check that it is plugged in"));
}

QString notSerial(const QString &path, const DeviceFacts::File &file)
{
    // Only File and Folder get their own wording; every other kind that reaches here gets the
    // general sentence.
    switch (file.kind) {
    case Kind::File: return couldNotOpen(path, file, QStringLiteral("it is a file, not a serial device"));
    case Kind::Folder: return couldNotOpen(path, file, QStringLiteral("it is a folder, not a serial device"));
    default: return couldNotOpen(path, file, QStringLiteral("it is not a serial device"));
    }
}

QString heldBy(const DeviceFacts::Holder &holder)
{
    // Without a program name the holder is named by pid alone, e.g. "process 4312"; with one,
    // "name (process 4312)".
    return holder.program.isEmpty() ? QStringLiteral("process %1").arg(holder.pid)
                                    : QStringLiteral("%1 (process %2)").arg(holder.program, QString::number(holder.pid));
}

QString noPermission(const QString &path, const DeviceFacts::File &file, const DeviceFacts::User &user,
                     OpenFailure::Access access)
{
    switch (access) {
    case OpenFailure::Access::NotInGroup:
        // %1 and %2 each appear more than once in the text, and arg fills every occurrence, so the
        // usermod command names the same group and user as the sentence.
        return couldNotOpen(path, file,
                            QStringLiteral("your user %1 may not use it. The device belongs to the group \"%2\"; "
                                           "add your user to that group with the command\n"
                                           "sudo usermod -aG %2 %1\n"
                                           "and then log out and log in again: a new group takes effect only "
                                           "in a new login")
                                .arg(user.name, file.groupName));
    case OpenFailure::Access::GroupNotInThisLogin:
        return couldNotOpen(path, file,
                            QStringLiteral("your user %1 is in the device's group \"%2\", but this login started "
                                           "before it joined the group. Log out and log in again (or restart the "
                                           "computer) to use the device")
                                .arg(user.name, file.groupName));
    default:
        return couldNotOpen(path, file,
                            QStringLiteral("only its owner %1 may use it, and its group \"%2\" may not. "
                                           "Ask the administrator of this computer for access to the device")
                                .arg(file.ownerName, file.groupName));
    }
}

} // namespace

OpenFailure::Access OpenFailure::access(const DeviceFacts::File &file, const DeviceFacts::User &user)
{
    // Each mask needs both bits: a mode of 0640 gives the group read but not write, so it counts
    // as OwnerOnly. Order matters: root, then an owner with read and write, then others; a group
    // without both bits gives OwnerOnly even to the owner.
    constexpr uint ownerRw = 0600, groupRw = 060, othersRw = 06;
    if (user.uid == 0)
        return Access::Allowed;
    if (user.uid == file.owner && (file.mode & ownerRw) == ownerRw)
        return Access::Allowed;
    if ((file.mode & othersRw) == othersRw)
        return Access::Allowed;
    if ((file.mode & groupRw) != groupRw)
        return Access::OwnerOnly;
    // loginGroups are the groups this login runs with, and accountGroups those of the account; a
    // group only in the second gives GroupNotInThisLogin. For mode 0660, a user who is neither
    // owner nor member gets NotInGroup.
    if (user.loginGroups.contains(file.group))
        return Access::Allowed;
    return user.accountGroups.contains(file.group) ? Access::GroupNotInThisLogin : Access::NotInGroup;
}

QString OpenFailure::beforeOpening(const QString &path, const DeviceFacts &facts)
{
    const DeviceFacts::File file = facts.file(path);
    switch (file.kind) {
    case Kind::Terminal: return QString();
    case Kind::Missing: return notThere(path, file);
    default: return notSerial(path, file);
    }
}

QString OpenFailure::explain(const QString &path, QSerialPort::SerialPortError error, const QString &systemText,
                             const DeviceFacts &facts)
{
    const DeviceFacts::File file = facts.file(path);
    // A missing node or DeviceNotFoundError wins over every later check, so a device that vanished
    // between the check and the open still reads as not there.
    if (file.kind == Kind::Missing || error == QSerialPort::DeviceNotFoundError)
        return notThere(path, file);
    if (file.kind != Kind::Terminal || error == QSerialPort::UnsupportedOperationError)
        return notSerial(path, file);
    // Errors other than permission and open errors are not looked into; the system's text becomes
    // the reason.
    if (error != QSerialPort::PermissionError && error != QSerialPort::OpenError)
        return couldNotOpen(path, file, systemText);

    // Refused: held by another program, or not the user's to use.
    if (const std::optional<DeviceFacts::Holder> holder = facts.holder(path))
        return couldNotOpen(path, file,
                            QStringLiteral("it is in use by %1. Close it there, or choose another device").arg(heldBy(*holder)));
    // Permission bits are checked only when no holder is known; a refused open with Allowed access
    // falls through to the general in-use sentence below.
    const DeviceFacts::User user = facts.user();
    if (const Access a = access(file, user); a != Access::Allowed)
        return noPermission(path, file, user, a);
    // Held without a trace this user can see: a lock file of another kind,
    // or a program of another user that opened it for itself alone.
    return couldNotOpen(path, file, QStringLiteral("it is in use by another program (%1)").arg(systemText));
}
