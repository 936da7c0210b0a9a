#include "app/lineevents.h"

#include "app/commevents.h"
#include "base/portdisplay.h"
#include "base/prompts.h"
#include "base/terminaloptions.h"
#include "display/receiver.h"
#include "serial/serialport.h"
#include "transfer/sessiontap.h"

LineEvents::LineEvents(SerialPort &port, Prompts &prompts, PortDisplay &display, Receiver &receiver,
                       const TerminalOptions &options, const SessionTapPoint &tap, QObject *parent)
    : QObject(parent),
      m_port(port),
      m_prompts(prompts),
      m_display(display),
      m_receiver(receiver),
      m_options(options),
      m_tap(tap),
      m_boxes(prompts)
{
    connect(&m_port, &SerialPort::commNotification, this, &LineEvents::handle);
}

void LineEvents::handle(int code)
{
    if (code == SerialPort::EvReceive) {
        m_receiver.receive(m_port.input());
        return;
    }
    if (code != SerialPort::EvSend) {
        // The record keeps what happened, also while its message is turned off.
        const CommEventMessages all = commEventMessages(code, false);
        m_tap->lineEvent(code, all.error.isEmpty() ? all.event : all.error, !all.error.isEmpty());
    }
    const CommEventMessages m = commEventMessages(code, m_options.breakFrameMessagesOff);
    if (!m.event.isEmpty()) {
        m_display.reportStatus(m.event);
        return;
    }
    if (m.error.isEmpty())
        return;
    if (m_boxes.isOpen(m.error)) {
        // Its box is open: counted there and in the status bar, no box more.
        (void)m_boxes.show(m.error, m.error, Prompts::Icon::None, Prompts::Buttons::OkCancel, QString(), {});
        m_display.setStatusPanel(QStringLiteral("Status: ") + m.error + QStringLiteral(", ")
                                 + commErrorMoreText(code, m_boxes.moreCount(m.error)));
        return;
    }
    m_display.setStatusPanel(QStringLiteral("Status: ") + m.error);
    m_prompts.beep();
    const auto answer = m_boxes.show(m.error, m.error, Prompts::Icon::None, Prompts::Buttons::OkCancel,
                                     QStringLiteral("Click Cancel to quit, OK to ignore."),
                                     [code](int count) { return commErrorMoreText(code, count); });
    if (answer == Prompts::Answer::Cancel) {
        // Closing the port must also show it closed, with the connect timer
        // stopped; the window would otherwise go on showing an open port.
        // A failed close goes unreported, as the answer asked for no more.
        if (m_port.portOpen())
            (void)m_port.setPortOpen(false);
        m_display.showPortClosedDisplay();
    }
    m_display.startStatusReset();
}
