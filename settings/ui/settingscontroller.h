#pragma once

#include "settings/lineoptions.h"
#include "settings/ui/settingscontrols.h"

#include <QObject>

class PortDisplay;
class Prompts;
class SerialPort;
struct TerminalOptions;

// Plugs the port settings into the main window: Port, "Properties..." and
// the toolbar button "Properties" open the properties dialog; the RS232
// menu's line options act on the port. The two line-feed items are not
// handled here: the receive display reads their marks.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    SettingsController(const SettingsControls &controls, SerialPort &port, Prompts &prompts, PortDisplay &portDisplay,
                       TerminalOptions &options, QObject *parent = nullptr);

    // Shows the port properties dialog modally, created afresh.
    void openProperties();

private:
    void showOpenItems(bool open);

    SettingsControls m_c;
    SerialPort &m_port;
    Prompts &m_prompts;
    PortDisplay &m_portDisplay;
    TerminalOptions &m_options;
    LineOptions m_lineOptions;
};
