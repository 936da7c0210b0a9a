#include "serial/portfactory.h"

#include "serial/mappedserialport.h"

std::unique_ptr<SerialPort> createSerialComm(QObject *parent)
{
    auto port = std::make_unique<MappedSerialPort>(parent);
    port->setObjectName(QStringLiteral("serialComm1"));
    return port;
}
