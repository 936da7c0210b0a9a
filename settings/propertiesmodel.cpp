#include "settings/propertiesmodel.h"

#include "base/portdisplay.h"
#include "base/result.h"
#include "serial/serialport.h"
#include "base/failurereport.h"
#include "base/settingsstore.h"
#include "base/terminaloptions.h"

PropertiesModel::PropertiesModel(SerialPort &port, Prompts &prompts, PortDisplay &portDisplay, TerminalOptions &options,
                                 SettingsStore &store)
    : m_port(port), m_prompts(prompts), m_portDisplay(portDisplay), m_options(options), m_store(store)
{
}

void PropertiesModel::loadPropertySettings()
{
    const SerialPort &port = m_port;
    m_choices.settings = PortSettingsText::parse(port.settings());
    const int index = port.commPort() - 1;
    m_choices.port = index >= 0 && index < PortSettingsText::ports().size() ? index : -1;
    m_choices.flowControl = port.handshaking();
    m_choices.echo = m_options.echoEnabled;
}

QString PropertiesModel::settingsText() const
{
    auto entry = [](const QStringList &list, int i) { return i >= 0 && i < list.size() ? list[i] : QString(); };
    const PortSettingsText::Selection &s = m_choices.settings;
    return PortSettingsText::build(entry(PortSettingsText::speeds(), s.speed),
                                   entry(PortSettingsText::parities(), s.parity),
                                   entry(PortSettingsText::dataBits(), s.dataBits),
                                   entry(PortSettingsText::stopBits(), s.stopBits));
}

bool PropertiesModel::applyOk()
{
    SerialPort &port = m_port;

    // Echo takes effect at once, whatever happens after.
    m_options.echoEnabled = m_choices.echo;

    bool deviceChanged = false;
    if (m_deviceMapStep) {
        if (const Result r = m_deviceMapStep(m_choices.port + 1, &deviceChanged); !r) {
            reportFailure(m_prompts, r.error());
            return false;
        }
    }
    if (!changePortNumber(deviceChanged))
        return false;

    FailureRecord failures;
    failures.note(port.setSettings(settingsText()));
    m_portDisplay.setSettingsPanel(QStringLiteral("Settings: ") + port.settings());
    if (failures.failed()) {
        reportFailure(m_prompts, failures.lastError());
        return false;
    }

    failures.note(port.setHandshaking(m_choices.flowControl));
    if (failures.failed()) {
        reportFailure(m_prompts, failures.lastError());
        return false;
    }

    storeProperties();
    return true;
}

// Moves the port to the chosen number; an open port is closed first and
// reopened under the new number. An open port whose number now maps to
// another device is reopened the same way. On a failure the old number is
// set back and false returned.
bool PropertiesModel::changePortNumber(bool deviceChanged)
{
    SerialPort &port = m_port;
    const int oldPort = port.commPort();
    const int newPort = m_choices.port + 1;
    if (newPort == oldPort && !(deviceChanged && port.portOpen()))
        return true;

    FailureRecord failures;
    const bool wasOpen = port.portOpen();
    if (wasOpen)
        failures.note(port.setPortOpen(false));
    failures.note(port.setCommPort(newPort));
    if (!failures.failed() && wasOpen) {
        failures.note(port.setPortOpen(true));
        // The connection picture, Hang Up, the panels and the connect timer
        // keep showing the open port: it is open again under its new number.
        if (m_openItemsView)
            m_openItemsView(port.portOpen());
    }
    if (!failures.failed())
        return true;

    reportFailure(m_prompts, failures.lastError());
    // The old number was valid, and the port is closed or still on it: taking
    // it back cannot fail.
    (void)port.setCommPort(oldPort);
    // A port closed for the move and not opened again must not go on
    // looking open: the whole window shows it closed.
    if (wasOpen && !port.portOpen())
        m_portDisplay.showPortClosedDisplay();
    return false;
}

// Each write is carried past if it fails; the store reports nothing.
void PropertiesModel::storeProperties()
{
    const SerialPort &port = m_port;
    m_store.setText(QStringLiteral("Properties/Settings"), port.settings());
    m_store.setText(QStringLiteral("Properties/CommPort"), QString::number(port.commPort()));
    m_store.setText(QStringLiteral("Properties/Handshaking"), QString::number(port.handshaking()));
    m_store.setText(QStringLiteral("Properties/Echo"), m_options.echoEnabled ? QStringLiteral("True") : QStringLiteral("False"));
    (void)m_store.write();
}
