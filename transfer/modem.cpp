#include "transfer/modem.h"

#include "base/clock.h"
#include "base/portdisplay.h"
#include "base/prompts.h"
#include "base/result.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"
#include "transfer/outputdrain.h"

Modem::Modem(LineTraffic &traffic, Clock &clock, Prompts &prompts, PortDisplay &portDisplay, QObject *parent)
    : QObject(parent), m_traffic(traffic), m_clock(clock), m_prompts(prompts), m_portDisplay(portDisplay)
{
}

void Modem::dial()
{
    const QString number = m_prompts.input(QStringLiteral("Enter Phone Number:"), QStringLiteral("Dial Number"),
                                                 QStringLiteral("#-###-###-####"));
    if (number.isEmpty())
        return;
    SerialPort &port = m_traffic.port();
    if (!port.portOpen()) {
        // The toggle reports its own failure.
        m_portDisplay.togglePort();
        if (!port.portOpen())
            return;
    }
    emit hangUpEnabledChanged(true);
    // The number goes out as typed, one byte per character. A failed write
    // is not reported: the port has just been opened or found open, and a
    // device lost meanwhile has been reported by the port-closed display.
    (void)m_traffic.send("ATDT" + number.toLatin1() + "\r\n", SendCause::dial());
    // Counts from the moment of dialling, also when the toggle has just started it.
    m_portDisplay.startConnectTimer();
}

void Modem::hangUp()
{
    SerialPort &port = m_traffic.port();
    FailureRecord failures;
    failures.note(m_traffic.send("ATH", SendCause::hangup()));
    const bool dtr = port.dtrEnable();
    failures.note(port.setDtrEnable(true));
    failures.note(port.setDtrEnable(false));
    failures.note(port.setDtrEnable(dtr));
    emit hangUpEnabledChanged(false);
    if (port.portOpen()) {
        // Closing drops what is still queued: let the hang-up command reach
        // the line first. A count that cannot be read just ends the wait.
        Clock &clock = m_clock;
        const qint64 deadline = clock.nowMs() + hangUpDrainLimitMs;
        (void)waitForOutputDrain(port, clock, [&](int) { return clock.nowMs() < deadline; });
        if (port.portOpen())
            failures.note(port.setPortOpen(false));
    }
    if (failures.failed())
        m_prompts.message(failures.lastError(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
    m_portDisplay.showPortClosedDisplay();
    m_portDisplay.setStatusPanel(QStringLiteral("Status: "));
}
