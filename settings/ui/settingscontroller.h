#pragma once

#include "settings/lineoptions.h"
#include "settings/ui/settingscontrols.h"

#include <QObject>

class OptionsStore;
class PortDisplay;
class Prompts;
class SerialPort;
class SettingsStore;
struct TerminalOptions;

// Plugs the port settings into the main window: Port, "Properties..." and
// the toolbar button "Properties" open the properties dialog; the RS232
// menu's line options act on the port. The two line-feed items are not
// handled here: the display keeps their marks in the options. The dialog
// keeps its choices in store; Level Panes is kept through optionsStore.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    SettingsController(const SettingsControls &controls, SerialPort &port, Prompts &prompts, PortDisplay &portDisplay,
                       TerminalOptions &options, SettingsStore &store, OptionsStore &optionsStore,
                       QObject *parent = nullptr);

    // Shows the port properties dialog modally, created afresh.
    void openProperties();

private:
    void showOpenItems(bool open);

    SettingsControls m_c;
    SerialPort &m_port;
    Prompts &m_prompts;
    PortDisplay &m_portDisplay;
    TerminalOptions &m_options;
    SettingsStore &m_store;
    OptionsStore &m_optionsStore;
    LineOptions m_lineOptions;
};
