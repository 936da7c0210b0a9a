#pragma once

#include <QObject>

class ConnectionController;
class Prompts;
class QAction;
class ReceiveSink;
class SerialPort;
class SessionTapPoint;

// Handles the port's comm notification: received data goes to the receive
// pipeline, line events to the status bar, errors to the status bar, a beep
// and a box that asks whether to go on with the port open. Each read, as it
// returns, and each event and error go to the session record through tap. The mark of
// "Turn Off Break/Frame Msg" (mnubreakFrame) silences breaks and framing
// errors.
class CommEventHandler : public QObject
{
    Q_OBJECT
public:
    CommEventHandler(SerialPort &port, Prompts &prompts, ConnectionController &connection, ReceiveSink &receiver,
                     const QAction *mnubreakFrame, const SessionTapPoint &tap, QObject *parent = nullptr);

    void handle(int code);

private:
    SerialPort &m_port;
    Prompts &m_prompts;
    ConnectionController &m_connection;
    ReceiveSink &m_receiver;
    const QAction *m_breakFrame;
    const SessionTapPoint &m_tap;
};
