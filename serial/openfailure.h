#pragma once

#include "serial/devicefacts.h"

#include <QSerialPort>
#include <QString>

// Why a device cannot be opened, said so that the user knows what to do:
// nothing there, not a serial device, in use by another program (named when
// the system shows it), or no permission (with the group to join).
namespace OpenFailure {

// Whether the user may read and write a device by its owner, group and
// permission bits.
enum class Access {
    Allowed,
    NotInGroup,            // the device's group may use it; the user is not in it
    GroupNotInThisLogin,   // the user joined the group after this login started
    OwnerOnly,             // neither the group nor others may use it
};
Access access(const DeviceFacts::File &file, const DeviceFacts::User &user);

// A path that is no serial device, found before anything opens it: nothing
// there, a file, a folder, or a device of another kind. Opening some devices
// does something of its own (a watchdog starts counting), so such a path is
// never opened. Empty when the path may be opened.
QString beforeOpening(const QString &path, const DeviceFacts &facts);

// Why opening the device at path failed, from QSerialPort's error and text.
QString explain(const QString &path, QSerialPort::SerialPortError error, const QString &systemText,
                const DeviceFacts &facts);

} // namespace OpenFailure
