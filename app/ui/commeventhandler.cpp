#include "app/ui/commeventhandler.h"

#include "app/commevents.h"
#include "app/ui/connectioncontroller.h"
#include "base/prompts.h"
#include "display/paneinterfaces.h"
#include "serial/serialport.h"
#include "transfer/sessiontap.h"

#include <QAction>

CommEventHandler::CommEventHandler(SerialPort &port, Prompts &prompts, ConnectionController &connection,
                                   ReceiveSink &receiver, const QAction *mnubreakFrame, const SessionTapPoint &tap,
                                   QObject *parent)
    : QObject(parent),
      m_port(port),
      m_prompts(prompts),
      m_connection(connection),
      m_receiver(receiver),
      m_breakFrame(mnubreakFrame),
      m_tap(tap)
{
    connect(&m_port, &SerialPort::commNotification, this, &CommEventHandler::handle);
}

void CommEventHandler::handle(int code)
{
    if (code == SerialPort::EvReceive) {
        const QByteArray data = m_port.input();
        if (!data.isEmpty()) {
            m_tap->received(data);
            m_receiver.showReceived(data);
        }
        return;
    }
    if (code != SerialPort::EvSend) {
        // The record keeps what happened, also while its message is turned off.
        const CommEventMessages all = commEventMessages(code, false);
        m_tap->lineEvent(code, all.error.isEmpty() ? all.event : all.error, !all.error.isEmpty());
    }
    const CommEventMessages m = commEventMessages(code, m_breakFrame->isChecked());
    if (!m.event.isEmpty()) {
        m_connection.reportStatus(m.event);
        return;
    }
    if (m.error.isEmpty())
        return;
    m_connection.setStatusPanel(QStringLiteral("Status: ") + m.error);
    m_prompts.beep();
    const auto answer = m_prompts.message(m.error, Prompts::Icon::None, Prompts::Buttons::OkCancel,
                                          QStringLiteral("Click Cancel to quit, OK to ignore."));
    if (answer == Prompts::Answer::Cancel) {
        // Closing the port must also show it closed, with the connect timer
        // stopped; the window would otherwise go on showing an open port.
        // A failed close goes unreported, as the answer asked for no more.
        if (m_port.portOpen())
            (void)m_port.setPortOpen(false);
        m_connection.showPortClosedDisplay();
    }
    m_connection.startStatusReset();
}
