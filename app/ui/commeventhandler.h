#pragma once

#include <QObject>

class ConnectionController;
class Prompts;
class QAction;
class ReceiveSink;
class SerialPort;

// Handles the port's comm notification: received data goes to the receive
// pipeline, line events to the status bar, errors to the status bar, a beep
// and a box that asks whether to go on with the port open. The mark of
// "Turn Off Break/Frame Msg" (mnubreakFrame) silences breaks and framing
// errors.
class CommEventHandler : public QObject
{
    Q_OBJECT
public:
    CommEventHandler(SerialPort &port, Prompts &prompts, ConnectionController &connection, ReceiveSink &receiver,
                     const QAction *mnubreakFrame, QObject *parent = nullptr);

    void handle(int code);

private:
    SerialPort &m_port;
    Prompts &m_prompts;
    ConnectionController &m_connection;
    ReceiveSink &m_receiver;
    const QAction *m_breakFrame;
};
