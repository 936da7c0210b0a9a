#pragma once

#include "base/portdisplay.h"

#include <QObject>

class frmTerminal;
struct AppContext;

// The port open/close toggle, the port-open and port-closed displays, the
// connect timer (Timer1) and the status reset timer (Timer2).
class ConnectionController : public QObject, public PortDisplay
{
    Q_OBJECT
public:
    ConnectionController(frmTerminal *window, AppContext &ctx);

    void togglePort() override;
    void showPortOpenDisplay() override;
    void showPortClosedDisplay() override;
    void startConnectTimer() override;
    void stopConnectTimer() override;
    void setStatusPanel(const QString &text) override;
    void setSettingsPanel(const QString &text) override;

    // Shows "Status: " + message and sets it back two seconds later; a new
    // report while the two seconds run starts them again.
    void reportStatus(const QString &message);
    // Starts the two seconds after which the status panel is set back.
    void startStatusReset();

    // The ticks of the two timers, run by the timers and by tests.
    void connectTimerTick();
    void statusTimerTick();

private:
    void showOpenRows(bool open);
    void onDeviceLost(const QString &message);

    frmTerminal *m_window;
    AppContext &m_ctx;
    qint64 m_connectStartMs = 0;
};
