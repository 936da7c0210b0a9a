#pragma once

#include "serial/portmap.h"

#include <QObject>

// The system's serial devices, followed while the watcher lives: a list that
// changes when an adapter is plugged in or pulled out.
class DeviceWatcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The devices there are now, in no particular order.
    virtual QList<PortMap::SystemDevice> devices() const = 0;

signals:
    // devices() has changed.
    void devicesChanged();
};
