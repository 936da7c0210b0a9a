#pragma once

#include "serial/serialport.h"

#include <memory>

class Clock;
class SettingsStore;
class WaitBox;

// The program's serial port, "serialComm1": port numbers map to devices
// through the PortMap kept in store, with "loop://" built in. A remote port
// waits for its server on the clock, behind the wait box.
std::unique_ptr<SerialPort> createSerialComm(Clock &clock, WaitBox &waitBox, SettingsStore &store,
                                             QObject *parent = nullptr);
