#pragma once

#include "base/result.h"
#include "settings/portsettingstext.h"

#include <functional>

class PortDisplay;
class Prompts;
class SerialPort;
class SettingsStore;
struct TerminalOptions;

// What the port properties dialog shows and applies, without the widgets:
// the user's choices, filled from the port and the echo setting when the
// dialog opens, and the OK sequence that applies and stores them.
class PropertiesModel
{
public:
    struct Choices {
        int port = -1;                       // index in PortSettingsText::ports()
        PortSettingsText::Selection settings;
        int flowControl = 0;                 // 0..3, passed to Handshaking as is
        bool echo = false;
    };

    // The choices OK applies are stored in store.
    PropertiesModel(SerialPort &port, Prompts &prompts, PortDisplay &portDisplay, TerminalOptions &options,
                    SettingsStore &store);

    // Shows the port's open state on the items that follow it directly:
    // the Port Open check mark, Send File and its toolbar button.
    void setOpenItemsView(std::function<void(bool open)> view) { m_openItemsView = std::move(view); }

    // Stores the devices chosen for the port numbers. OK runs it before it
    // touches the port, so that a reopen goes to the chosen device; it sets
    // whether the device of the given number changed. A failure is reported
    // and OK stops there, since the port would open the old device.
    void setDeviceMapStep(std::function<Result(int number, bool *deviceChanged)> step) { m_deviceMapStep = std::move(step); }

    // Selects the port's present values and the echo setting.
    void loadPropertySettings();

    Choices &choices() { return m_choices; }
    const Choices &choices() const { return m_choices; }

    // The settings text the choices give, e.g. "9600,N,8,1".
    QString settingsText() const;

    // Applies the choices: echo, the device map, the port number (closing
    // and reopening an open port, also when its number now maps to another
    // device), the settings text, the flow control, and then stores them.
    // Stops at the first failure after reporting it and returns false; the
    // dialog then stays open and nothing is stored. True when all is done.
    bool applyOk();

private:
    bool changePortNumber(bool deviceChanged);
    void storeProperties();

    SerialPort &m_port;
    Prompts &m_prompts;
    PortDisplay &m_portDisplay;
    TerminalOptions &m_options;
    SettingsStore &m_store;
    Choices m_choices;
    std::function<void(bool)> m_openItemsView;
    std::function<Result(int, bool *)> m_deviceMapStep;
};
