#pragma once

#include "serial/serialport.h"

#include <memory>

class Clock;
class WaitBox;

// The program's serial port, "serialComm1": port numbers map to devices
// through the PortMap, with "loop://" built in. A remote port waits for its
// server on the clock, behind the wait box.
std::unique_ptr<SerialPort> createSerialComm(Clock &clock, WaitBox &waitBox, QObject *parent = nullptr);
