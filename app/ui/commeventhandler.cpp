#include "app/ui/commeventhandler.h"

#include "app/appcontext.h"
#include "app/commevents.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmterminal.h"
#include "base/prompts.h"
#include "display/paneinterfaces.h"
#include "serial/serialport.h"

#include <QAction>

CommEventHandler::CommEventHandler(frmTerminal *window, AppContext &ctx, ConnectionController &connection)
    : QObject(window), m_window(window), m_ctx(ctx), m_connection(connection)
{
    connect(ctx.port, &SerialPort::commNotification, this, &CommEventHandler::handle);
}

void CommEventHandler::handle(int code)
{
    if (code == SerialPort::EvReceive) {
        const QByteArray data = m_ctx.port->input();
        if (!data.isEmpty() && m_ctx.receiveSink)
            m_ctx.receiveSink->showReceived(data);
        return;
    }
    const bool messagesOff = m_window->menuItem(QStringLiteral("mnubreakFrame"))->isChecked();
    const CommEventMessages m = commEventMessages(code, messagesOff);
    if (!m.event.isEmpty()) {
        m_connection.reportStatus(m.event);
        return;
    }
    if (m.error.isEmpty())
        return;
    m_connection.setStatusPanel(QStringLiteral("Status: ") + m.error);
    m_ctx.prompts->beep();
    const auto answer = m_ctx.prompts->message(m.error, Prompts::Icon::None, Prompts::Buttons::OkCancel,
                                               QStringLiteral("Click Cancel to quit, OK to ignore."));
    if (answer == Prompts::Answer::Cancel) {
        // Closing the port must also show it closed, with the connect timer
        // stopped; the window would otherwise go on showing an open port.
        if (m_ctx.port->portOpen())
            m_ctx.port->setPortOpen(false);
        m_connection.showPortClosedDisplay();
    }
    m_connection.startStatusReset();
}
