#include "app/ui/terminalapp.h"

#include "base/clock.h"
#include "commands/ui/commandcontroller.h"
#include "display/ui/displaycontroller.h"
#include "app/ui/commeventhandler.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmsplash1.h"
#include "app/ui/frmterminal.h"
#include "base/prompts.h"
#include "serial/serialport.h"
#include "settings/restoreportsettings.h"
#include "settings/ui/settingscontroller.h"
#include "transfer/ui/transfercontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TerminalApp::TerminalApp(SerialPort &port, Clock &clock, Prompts &prompts)
{
    m_ctx.port = &port;
    m_ctx.clock = &clock;
    m_ctx.prompts = &prompts;
    port.setObjectName(QStringLiteral("serialComm1"));

    m_window = std::make_unique<frmTerminal>();
    m_splash = std::make_unique<frmSplash1>();

    m_connection = new ConnectionController(m_window.get(), m_ctx);
    m_commEvents = new CommEventHandler(m_window.get(), m_ctx, *m_connection);
    m_display = new DisplayController(m_window.get(), m_ctx);
    m_commands = new CommandController(m_window.get(), m_ctx);
    new SettingsController(m_window.get(), m_ctx);
    new TransferController(m_window.get(), m_ctx);

    connect(m_window->menuItem(QStringLiteral("mnuAbout")), &QAction::triggered, this, &TerminalApp::about);
    m_window->setCloseHandler([this] { return shutdown(); });
}

TerminalApp::~TerminalApp()
{
    // The window's parts refer to the context; let them go first.
    m_window.reset();
}

void TerminalApp::startUp()
{
    SerialPort &port = *m_ctx.port;

    m_splash->show();
    waitSeconds(*m_ctx.clock, 3);
    m_splash->hide();

    port.setDtrEnable(false);
    m_window->menuItem(QStringLiteral("mnuDTREnable"))->setChecked(port.dtrEnable());
    port.setNullDiscard(false);
    m_window->menuItem(QStringLiteral("mnuNullDiscard"))->setChecked(false);
    port.setInputMode(1);
    port.setBreak(false);
    m_commands->startUp();

    // From here on every step is carried past when it fails.
    m_load.clear();

    m_display->emptyPanes();

    m_window->setWindowTitle(applicationTitle());
    m_window->showConnectedPicture(false);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = m_window->sizeHint();
        m_window->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
    }

    restorePortSettings(m_ctx, m_load);
}

bool TerminalApp::shutdown()
{
    SerialPort &port = *m_ctx.port;
    Clock &clock = *m_ctx.clock;
    if (port.portOpen()) {
        qint64 deadline = clock.nowMs() + 10000;
        for (;;) {
            const std::optional<int> queued = port.outBufferCount();
            if (!queued || *queued == 0)
                break;
            // Serve events while the output drains; received data keeps
            // arriving and being shown meanwhile.
            clock.waitUntil(clock.nowMs() + 5);
            if (clock.nowMs() < deadline)
                continue;
            const auto answer = m_ctx.prompts->message(QStringLiteral("Data cannot be sent"), Prompts::Icon::Question,
                                                       Prompts::Buttons::AbortRetryIgnore, applicationTitle());
            if (answer == Prompts::Answer::Abort)
                return false;
            if (answer == Prompts::Answer::Retry) {
                deadline = clock.nowMs() + 10000;
                continue;
            }
            break;
        }
        port.setPortOpen(false);
    }
    if (m_ctx.log && m_ctx.log->isLogOpen())
        m_ctx.log->closeLog();
    m_splash->hide();
    emit ending();
    QCoreApplication::quit();
    return true;
}

void TerminalApp::about()
{
    m_splash->show();
    waitSeconds(*m_ctx.clock, 4);
    m_splash->hide();
}
