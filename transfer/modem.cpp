#include "transfer/modem.h"

#include "app/appcontext.h"
#include "base/clock.h"
#include "base/portdisplay.h"
#include "base/prompts.h"
#include "base/result.h"
#include "serial/serialport.h"
#include "transfer/outputdrain.h"

Modem::Modem(AppContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx) {}

void Modem::dial()
{
    const QString number = m_ctx.prompts->input(QStringLiteral("Enter Phone Number:"), QStringLiteral("Dial Number"),
                                                 QStringLiteral("#-###-###-####"));
    if (number.isEmpty())
        return;
    if (!m_ctx.port->portOpen()) {
        // The toggle reports its own failure.
        m_ctx.portDisplay->togglePort();
        if (!m_ctx.port->portOpen())
            return;
    }
    emit hangUpEnabledChanged(true);
    // The number goes out as typed, one byte per character.
    m_ctx.port->output("ATDT" + number.toLatin1() + "\r\n");
    // Counts from the moment of dialling, also when the toggle has just started it.
    m_ctx.portDisplay->startConnectTimer();
}

void Modem::hangUp()
{
    SerialPort &port = *m_ctx.port;
    FailureRecord failures;
    failures.note(port.output("ATH"));
    const bool dtr = port.dtrEnable();
    failures.note(port.setDtrEnable(true));
    failures.note(port.setDtrEnable(false));
    failures.note(port.setDtrEnable(dtr));
    emit hangUpEnabledChanged(false);
    if (port.portOpen()) {
        // Closing drops what is still queued: let the hang-up command reach
        // the line first. A count that cannot be read just ends the wait.
        Clock &clock = *m_ctx.clock;
        const qint64 deadline = clock.nowMs() + hangUpDrainLimitMs;
        waitForOutputDrain(port, clock, [&](int) { return clock.nowMs() < deadline; });
        if (port.portOpen())
            failures.note(port.setPortOpen(false));
    }
    if (failures.failed())
        m_ctx.prompts->message(failures.lastError(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
    m_ctx.portDisplay->showPortClosedDisplay();
    m_ctx.portDisplay->setStatusPanel(QStringLiteral("Status: "));
}
