/*
 * Creates the program's serial port as a MappedSerialPort named "serialComm1", handing it the
 * clock, wait box and settings store.
 */
#include "serial/portfactory.h"

#include "serial/mappedserialport.h"

std::unique_ptr<SerialPort> createSerialComm(Clock &clock, WaitBox &waitBox, SettingsStore &store, QObject *parent)
{
    auto port = std::make_unique<MappedSerialPort>(clock, waitBox, store, parent);
    port->setObjectName(QStringLiteral("serialComm1"));
    return port;
}
