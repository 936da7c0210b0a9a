#pragma once

#include "serial/devicewatcher.h"

// A device watcher for tests: the test says which devices there are, and
// each change is reported as the real watcher reports one.
class FakeDeviceWatcher : public DeviceWatcher
{
    Q_OBJECT
public:
    explicit FakeDeviceWatcher(QList<PortMap::SystemDevice> devices = {}) : m_devices(std::move(devices)) {}

    QList<PortMap::SystemDevice> devices() const override { return m_devices; }

    void setDevices(QList<PortMap::SystemDevice> devices)
    {
        m_devices = std::move(devices);
        emit devicesChanged();
    }

private:
    QList<PortMap::SystemDevice> m_devices;
};
