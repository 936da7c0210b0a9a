#pragma once

#include <QObject>

class frmTerminal;
class ConnectionController;
struct AppContext;

// Handles the port's comm notification: received data goes to the receive
// pipeline, line events to the status bar, errors to the status bar, a beep
// and a box that asks whether to go on with the port open.
class CommEventHandler : public QObject
{
    Q_OBJECT
public:
    CommEventHandler(frmTerminal *window, AppContext &ctx, ConnectionController &connection);

    void handle(int code);

private:
    frmTerminal *m_window;
    AppContext &m_ctx;
    ConnectionController &m_connection;
};
