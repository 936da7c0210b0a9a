/*
 * Builds the device's state line from the facts and the port's state, opening nothing. The loop
 * device is judged by the port alone. Any other device is first classed by kind, then checked in
 * turn for being held here, held by another program, or reached through a link that now leads
 * elsewhere.
 */
#include "settings/devicestate.h"

#include "serial/devicefacts.h"
#include "serial/serialport.h"

namespace {

const QString loopDevice = QStringLiteral("loop://");

// Whether the open port is using the device, by whichever path it opened it.
bool heldHere(const QString &device, const DeviceFacts::File &file, const SerialPort &port, const DeviceFacts &facts)
{
    const QString opened = port.devicePath();
    if (!port.portOpen() || opened.isEmpty())
        return false;
    if (opened == device)
        return true;
    // Two paths count as one device when both resolve to the same non-empty target, so a stable
    // link and the node it names match.
    return !file.target.isEmpty() && facts.file(opened).target == file.target;
}

} // namespace

QString deviceStateText(const QString &device, const SerialPort &port, const DeviceFacts &facts)
{
    const QString inUseHere = QStringLiteral("In use by this program");
    if (device == loopDevice)
        return heldHere(device, {}, port, facts) ? inUseHere : QStringLiteral("Present");

    const DeviceFacts::File file = facts.file(device);
    switch (file.kind) {
    case DeviceFacts::Kind::Missing: return QStringLiteral("Not present");
    case DeviceFacts::Kind::Terminal: break;
    default: return QStringLiteral("Not a serial device");
    }
    if (heldHere(device, file, port, facts))
        return inUseHere;
    if (const std::optional<DeviceFacts::Holder> holder = facts.holder(device)) {
        return holder->program.isEmpty() ? QStringLiteral("In use by another program")
                                         : QStringLiteral("In use by %1").arg(holder->program);
    }
    if (file.target != device)
        return QStringLiteral("Present: now %1").arg(file.target);
    return QStringLiteral("Present");
}
