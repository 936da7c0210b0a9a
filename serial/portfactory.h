#pragma once

#include "serial/serialport.h"

#include <memory>

// The program's serial port, "serialComm1": port numbers map to devices
// through the PortMap, with "loop://" built in.
std::unique_ptr<SerialPort> createSerialComm(QObject *parent = nullptr);
