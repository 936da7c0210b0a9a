/*
 * Watches for terminal devices coming and going. It prefers a udev monitor filtered to the tty
 * subsystem, whose readable socket restarts a single-shot settle timer. It falls back to a poll
 * every pollMs that compares a sorted listing of /sys/class/tty and the stable-name links. Both
 * paths end in relist(), which reads PortMap::currentSystemDevices() and emits devicesChanged only
 * when that list differs from the stored one, taken at construction.
 */
#include "serial/systemdevicewatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

namespace {

// The names of the terminal devices and of their stable names, with where
// each stable name leads: what changes when a device comes or goes.
QStringList deviceNames()
{
    QStringList names = QDir(QStringLiteral("/sys/class/tty")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const QDir stable(PortMap::stableNameFolder());
    for (const QFileInfo &link : stable.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        names << link.fileName() + QLatin1Char('>') + link.symLinkTarget();
    // Sorted so that the comparison in pollOnce() does not depend on directory order.
    names.sort();
    return names;
}

} // namespace

SystemDeviceWatcher::SystemDeviceWatcher(QObject *parent)
    : DeviceWatcher(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &SystemDeviceWatcher::relist);
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &SystemDeviceWatcher::pollOnce);

    if (!startMonitor()) {
        // The poll's baseline is taken before the timer starts, so the first tick reports only
        // changes made since construction.
        m_names = deviceNames();
        m_poll.start();
    }
    m_devices = PortMap::currentSystemDevices();
}

SystemDeviceWatcher::~SystemDeviceWatcher()
{
    stopMonitor();
}

bool SystemDeviceWatcher::startMonitor()
{
    // Without the daemon the monitor would be silent: nothing sends it events.
    if (::access("/run/udev/control", F_OK) != 0)
        return false;
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // If any step fails, stopMonitor() releases what was made, leaving usesUdev() false so the
    // constructor falls back to polling.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        stopMonitor();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Take every waiting event; the list is read once they settle.
        while (udev_device *device = udev_monitor_receive_device(m_monitor))
            udev_device_unref(device);
        // Each activation restarts the timer, so events arriving 30 ms apart give one relist()
        // settleMs after the last of them.
        m_settle.start();
    });
    return true;
}

void SystemDeviceWatcher::stopMonitor()
{
    // The notifier goes first, before the monitor whose socket it watches is released.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void SystemDeviceWatcher::pollOnce()
{
    QStringList names = deviceNames();
    // Unchanged names skip the costlier full device read.
    if (names == m_names)
        return;
    m_names = std::move(names);
    relist();
}

void SystemDeviceWatcher::relist()
{
    QList<PortMap::SystemDevice> devices = PortMap::currentSystemDevices();
    // Events or name changes that leave the device list equal emit nothing.
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    emit devicesChanged();
}
