#pragma once

#include "base/portdisplay.h"
#include "base/prompts.h"
#include "serial/serialport.h"

#include <QStringList>

// A port display that records what it is asked to show. Its toggle does what
// the window's does to the port: asks for the opposite state and reports a
// refusal, then shows the display of the state the port reports.
class RecordingPortDisplay : public PortDisplay
{
public:
    RecordingPortDisplay(SerialPort &port, Prompts &prompts) : m_port(port), m_prompts(prompts) {}

    void togglePort() override
    {
        calls << QStringLiteral("toggle");
        if (Result r = m_port.setPortOpen(!m_port.portOpen()); !r)
            m_prompts.message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
        if (m_port.portOpen()) {
            showPortOpenDisplay();
            startConnectTimer();
        } else {
            showPortClosedDisplay();
            stopConnectTimer();
        }
    }
    void showPortOpenDisplay() override { calls << QStringLiteral("open display"); }
    void showPortClosedDisplay() override { calls << QStringLiteral("closed display"); }
    void startConnectTimer() override { calls << QStringLiteral("start timer"); }
    void stopConnectTimer() override { calls << QStringLiteral("stop timer"); }
    void setStatusPanel(const QString &text) override { calls << QStringLiteral("Status=") + text; }
    void setSettingsPanel(const QString &text) override { calls << QStringLiteral("Settings=") + text; }
    void reportStatus(const QString &message) override { calls << QStringLiteral("report ") + message; }
    void startStatusReset() override { calls << QStringLiteral("status reset"); }

    QStringList calls;

private:
    SerialPort &m_port;
    Prompts &m_prompts;
};
