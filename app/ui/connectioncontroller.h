#pragma once

#include "app/faultboxes.h"
#include "app/reconnector.h"
#include "base/portdisplay.h"

#include <QObject>
#include <functional>

class Clock;
class ClickableImage;
class OptionsStore;
class Prompts;
class QAction;
class QLabel;
class QTimer;
class SerialPort;
struct TerminalOptions;

// The main window's controls the port connection works with.
struct ConnectionControls
{
    QAction *mnuOpen = nullptr;              // the toggle, checked while open
    QAction *mnuSendText = nullptr;
    QAction *mnuDial = nullptr;
    QAction *mnuHangUp = nullptr;
    ClickableImage *imgConnected = nullptr;  // pictures of an open and a closed port; a click toggles
    ClickableImage *imgNotConnected = nullptr;
    QLabel *status = nullptr;                // status panels "Status", "Settings", "ConnectTime"
    QLabel *settings = nullptr;
    QLabel *connectTime = nullptr;
    QTimer *connectTimer = nullptr;          // "Timer1": the connect timer's tick
    QTimer *statusResetTimer = nullptr;      // "Timer2": sets the status panel back
    QAction *mnuReconnect = nullptr;         // "Reconnect Automatically", a check item
};

// The port open/close toggle, the port-open and port-closed displays, the
// connect timer (Timer1) and the status reset timer (Timer2). With
// "Reconnect Automatically" on, a port whose device went away opens again
// when the device is back; the user's own open or close ends the wait.
class ConnectionController : public QObject, public PortDisplay
{
    Q_OBJECT
public:
    // "Reconnect Automatically" is kept through optionsStore.
    ConnectionController(const ConnectionControls &controls, SerialPort &port, Clock &clock, Prompts &prompts,
                         TerminalOptions &options, OptionsStore &optionsStore, QObject *parent = nullptr);

    void togglePort() override;
    void showPortOpenDisplay() override;
    void showPortClosedDisplay() override;
    void startConnectTimer() override;
    void stopConnectTimer() override;
    void setStatusPanel(const QString &text) override;
    void setSettingsPanel(const QString &text) override;

    // Brings the picture for an open or a closed port to the front.
    void showConnectedPicture(bool connected);

    void reportStatus(const QString &message) override;
    void startStatusReset() override;

    // The ticks of the two timers, run by the timers and by tests.
    void connectTimerTick();
    void statusTimerTick();

    // The wait for a lost device to come back.
    Reconnector &reconnector() { return m_reconnector; }

    // Asked when the device is lost, before its message: ends what was
    // writing to the port and gives what the message adds about it (how
    // far a file got), or empty text.
    void setLossNote(std::function<QString()> note) { m_lossNote = std::move(note); }

private:
    void showOpenRows(bool open);
    void showOpenItems(bool open);
    void onDeviceLost(const QString &message);
    void onReopened();
    void setReconnect(bool on);

    ConnectionControls m_c;
    SerialPort &m_port;
    Clock &m_clock;
    Prompts &m_prompts;
    TerminalOptions &m_options;
    OptionsStore &m_optionsStore;
    Reconnector m_reconnector;
    qint64 m_connectStartMs = 0;
    std::function<QString()> m_lossNote;
    // One loss message at a time: losses while it is open are counted in it.
    FaultBoxes m_boxes;
};
