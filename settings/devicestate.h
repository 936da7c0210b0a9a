#pragma once

#include <QString>

class DeviceFacts;
class SerialPort;

// The short line under the device box of the port properties dialog:
// whether the device is there and is a serial device, whether this program
// or another one holds it, and which device a link such as a stable name
// leads to now. It fits the line: "In use by this program", "Present: now
// /dev/ttyUSB0". Nothing is opened to find out.
QString deviceStateText(const QString &device, const SerialPort &port, const DeviceFacts &facts);
