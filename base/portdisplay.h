#pragma once

#include <QString>

// The main window's port connection: the open/close toggle and the two fixed
// sets of window states for an open and a closed port.
class PortDisplay
{
public:
    virtual ~PortDisplay() = default;

    // Asks the port for the opposite of its state, reports a failure, and
    // shows the display of the state the port reports afterwards.
    virtual void togglePort() = 0;

    virtual void showPortOpenDisplay() = 0;
    virtual void showPortClosedDisplay() = 0;

    // The connect timer: counts from now, or stops and empties its panel.
    virtual void startConnectTimer() = 0;
    virtual void stopConnectTimer() = 0;

    // Replace the whole text of the status panels "Status" and "Settings".
    virtual void setStatusPanel(const QString &text) = 0;
    virtual void setSettingsPanel(const QString &text) = 0;

    // Shows "Status: " + message and sets the panel back two seconds later;
    // a new report while the two seconds run starts them again.
    virtual void reportStatus(const QString &message) = 0;
    // Starts the two seconds after which the status panel is set back.
    virtual void startStatusReset() = 0;
};
