#pragma once

#include "serial/serialport.h"

#include <QList>
#include <QObject>

// Plays the program's side of a port: takes the received bytes on each
// receive notification, as the window does, and records every notification
// and loss.
class PortRecorder : public QObject
{
public:
    explicit PortRecorder(SerialPort &port, bool readOnReceive = true)
        : reading(readOnReceive)
        , m_port(port)
    {
        connect(&port, &SerialPort::commNotification, this, [this](int code) {
            codes.append(code);
            codesSeen.append(m_port.commEvent());
            if (code == SerialPort::EvReceive && reading) {
                const QByteArray block = m_port.input();
                blocks.append(block);
                data += block;
            }
        });
        connect(&port, &SerialPort::deviceLost, this, [this](const QString &message) {
            lostMessages.append(message);
            codesAtLoss = codes.size();
            dataAtLoss = data.size();
        });
    }

    bool reading;            // takes the bytes on each receive notification
    QList<int> codes;        // notification codes, in order
    QList<int> codesSeen;    // commEvent() during each notification
    QList<QByteArray> blocks;
    QByteArray data;
    QStringList lostMessages;
    qsizetype codesAtLoss = -1;
    qsizetype dataAtLoss = -1;

    // Codes other than receive, in order.
    QList<int> lineCodes() const
    {
        QList<int> out;
        for (int c : codes) {
            if (c != SerialPort::EvReceive)
                out.append(c);
        }
        return out;
    }

private:
    SerialPort &m_port;
};
