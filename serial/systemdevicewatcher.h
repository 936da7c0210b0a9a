#pragma once

#include "serial/devicewatcher.h"

#include <QTimer>

struct udev;
struct udev_monitor;
class QSocketNotifier;

// The real device watcher. Where the udev daemon runs, its monitor says when
// a terminal device comes or goes; elsewhere (containers, build machines) a
// look every pollMs at the names of the system's terminal devices and their
// stable names, which is cheap, stands in for it. Either way the list is
// read afresh only when something changed.
class SystemDeviceWatcher : public DeviceWatcher
{
    Q_OBJECT
public:
    explicit SystemDeviceWatcher(QObject *parent = nullptr);
    ~SystemDeviceWatcher() override;

    QList<PortMap::SystemDevice> devices() const override { return m_devices; }

    // Whether the udev monitor is in use rather than the looks.
    bool usesUdev() const { return m_monitor != nullptr; }

    static constexpr int pollMs = 1000;
    // Plugging in an adapter brings several events at once: the list is
    // read once they have settled.
    static constexpr int settleMs = 100;

private:
    bool startMonitor();
    void stopMonitor();
    void pollOnce();
    void relist();

    QList<PortMap::SystemDevice> m_devices;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_poll;
    QTimer m_settle;
    QStringList m_names;   // what the last look saw
};
