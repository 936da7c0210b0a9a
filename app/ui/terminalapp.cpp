#include "app/ui/terminalapp.h"

#include "app/lineevents.h"
#include "app/scriptrunner.h"
#include "app/ui/connectioncontroller.h"
#include "app/ui/frmsplash1.h"
#include "app/ui/frmterminal.h"
#include "app/ui/scriptmenu.h"
#include "app/ui/userguidewindow.h"
#include "app/userguide.h"
#include "base/clock.h"
#include "base/failurereport.h"
#include "base/prompts.h"
#include "base/ui/windowplace.h"
#include "commands/ui/commandcontroller.h"
#include "display/receiver.h"
#include "display/transfertap.h"
#include "display/ui/displaycontroller.h"
#include "display/ui/viewcontroller.h"
#include "plot/ui/plotcontroller.h"
#include "serial/serialport.h"
#include "settings/optionsstore.h"
#include "settings/restoreportsettings.h"
#include "settings/ui/settingscontroller.h"
#include "transfer/filesender.h"
#include "transfer/outputdrain.h"
#include "transfer/protocoltransfers.h"
#include "transfer/sessionrecorder.h"
#include "transfer/ui/sessioncontroller.h"
#include "transfer/ui/protocolcontroller.h"
#include "transfer/ui/qttransferprompts.h"
#include "transfer/ui/transfercontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

TerminalApp::TerminalApp(SerialPort &port, Clock &clock, Prompts &prompts, SettingsStore &store,
                         const QString &commandFolder)
    : m_port(port),
      m_clock(clock),
      m_prompts(prompts),
      m_store(store),
      m_optionsStore(store),
      m_log(prompts),
      m_traffic(port, m_tapPoint)
{
    port.setObjectName(QStringLiteral("serialComm1"));

    m_window = std::make_unique<frmTerminal>();
    m_splash = std::make_unique<frmSplash1>();
    frmTerminal *w = m_window.get();

    // Each part is built from what it uses, so the order here is the order
    // they depend on each other.
    m_recorder = new SessionRecorder(port, clock, m_tapPoint, w);
    m_connection = new ConnectionController(w->connectionControls(), port, clock, prompts, m_options, m_optionsStore, w);
    m_transfer = new TransferController(w->transferControls(), m_traffic, clock, prompts, *m_connection, m_log, w);
    // A loss ends Send File; its message says how far the file got.
    m_connection->setLossNote([this] { return m_transfer->fileSender()->endForLoss(); });
    m_settings = new SettingsController(w->settingsControls(), port, prompts, *m_connection, m_options, store,
                                        m_optionsStore, w);
    m_display = new DisplayController(w->displayControls(), m_traffic, prompts, m_options, m_log, w);
    m_commands = new CommandController(w->commandControls(), m_traffic, clock, prompts, m_display->renderer(),
                                       *m_connection, m_tapPoint, commandFolder, w);
    m_receiver = std::make_unique<Receiver>(m_tapPoint, m_display->pipeline());
    // The panes' text gets its times from the program's clock; a send and a
    // read each read it once, for the pane and the record alike.
    m_display->renderer().setClock(&clock);
    m_receiver->setClock(&clock);
    m_traffic.setClock(&clock);
    m_view = new ViewController(w->viewControls(), m_options, m_optionsStore, prompts, m_display->pipeline(), port,
                                clock, w);
    m_view->setTimeColumnHandler([w](int width) { w->setTimeColumnWidth(width); });
    m_lineEvents = new LineEvents(port, prompts, *m_connection, *m_receiver, m_options, m_tapPoint, w);
    m_session = new SessionController(w->sessionControls(), *m_recorder, prompts, w);
    m_scriptMenu = new ScriptMenu(w->scriptControls(), w);
    m_scripts = new ScriptRunner(*m_scriptMenu, port, clock, m_traffic, m_display->renderer(), m_commands->table(),
                                 *m_receiver, *m_connection, prompts, store, m_tapPoint, w);
    m_scriptMenu->attach(*m_scripts);
    // File transfers take the received stream before scripts and the panes;
    // the panes get one line at a transfer's start and one at its end.
    m_transferPrompts = std::make_unique<QtTransferPrompts>(w);
    m_protocols = new ProtocolTransfers(m_traffic, clock, prompts, *m_transferPrompts, store, commandFolder, w);
    m_protocolController = new ProtocolController(w->protocolControls(), *m_protocols, w);
    m_transferTap = std::make_unique<TransferTap>(*m_protocols);
    m_receiver->addTap(*m_transferTap, Receiver::transferOrder);
    connect(m_protocols, &ProtocolTransfers::announced, this, [this](const QString &line) {
        m_display->pipeline().showReceived("\r\n" + line.toUtf8() + "\r\n");
    });
    // View > Plot...: the plot watches the road in while its window is open.
    m_plot = new PlotController(w->plotControls(), *m_receiver, port, clock, prompts, m_options, store, w);

    connect(w->mnuAbout(), &QAction::triggered, this, &TerminalApp::about);
    m_guidePlaces = userGuidePlaces();
    connect(w->mnuUserGuide(), &QAction::triggered, this, &TerminalApp::showUserGuide);
    w->setCloseHandler([this] { return shutdown(); });
}

TerminalApp::~TerminalApp()
{
    m_recorder->stop();
    // The window's parts refer to the log and the options; let them go first.
    m_window.reset();
}

void TerminalApp::startUp()
{
    m_splash->show();
    waitSeconds(m_clock, 3);
    m_splash->hide();

    // The port's defaults. The port is closed and takes each of them; the
    // DTR mark shows what the port reports.
    (void)m_port.setDtrEnable(false);
    m_window->mnuDTREnable()->setChecked(m_port.dtrEnable());
    (void)m_port.setNullDiscard(false);
    m_window->mnuNullDiscard()->setChecked(false);
    (void)m_port.setInputMode(1);
    (void)m_port.setBreak(false);
    m_commands->startUp();

    // From here on every step is carried past when it fails.
    m_load.clear();

    m_display->emptyPanes();

    m_window->setWindowTitle(applicationTitle());
    m_connection->showConnectedPicture(false);

    centreOnScreen(m_window.get());

    // The program's own options first, so that a port setting the port
    // refuses does not keep them from being read.
    m_optionsStore.restore(m_options);
    m_window->mnuLevelPanes()->setChecked(m_options.levelPanes);
    m_window->mnuReconnect()->setChecked(m_options.reconnect);
    m_view->showOptions();
    m_protocols->restore();
    m_protocolController->showAutoReceive();
    restorePortSettings(m_port, m_prompts, m_options, m_load, m_store);
}

bool TerminalApp::shutdown()
{
    // A running script sends nothing more.
    m_scripts->stop();
    // A device that comes back now is not opened again.
    m_connection->reconnector().stop();
    if (m_port.portOpen()) {
        for (;;) {
            // Received data keeps arriving and being shown while the output
            // drains.
            const qint64 deadline = m_clock.nowMs() + shutdownDrainMs;
            int left = 0;
            const Result drained =
                waitForOutputDrain(m_port, m_clock, [&](int) { return m_clock.nowMs() < deadline; }, &left);
            if (!drained) {
                // The count cannot be read: say why, then close as asked. A
                // lost device has been reported already.
                if (!m_port.lostDevice())
                    reportFailure(m_prompts, drained.error());
                break;
            }
            if (left == 0)
                break;
            const auto answer = m_prompts.message(QStringLiteral("Data cannot be sent"), Prompts::Icon::Question,
                                                  Prompts::Buttons::AbortRetryIgnore, applicationTitle());
            if (answer == Prompts::Answer::Abort)
                return false;
            if (answer != Prompts::Answer::Retry)
                break;
        }
        // The program ends whatever closing the port says.
        (void)m_port.setPortOpen(false);
    }
    if (m_log.isLogOpen())
        m_log.closeLog();
    m_recorder->stop();
    m_splash->hide();
    emit ending();
    QCoreApplication::quit();
    return true;
}

void TerminalApp::endWithoutQuestions()
{
    // A signal that comes while the first one's wait runs ends that wait.
    if (++m_endRequests > 1)
        return;
    m_scripts->stop();
    if (m_port.portOpen()) {
        const qint64 deadline = m_clock.nowMs() + shutdownDrainMs;
        (void)waitForOutputDrain(m_port, m_clock,
                                 [&](int) { return m_endRequests == 1 && m_clock.nowMs() < deadline; });
        (void)m_port.setPortOpen(false);
    }
    m_log.closeLogQuietly();
    m_splash->hide();
    emit ending();
    QCoreApplication::quit();
}

void TerminalApp::record(const QString &path)
{
    m_session->record(path);
}

void TerminalApp::about()
{
    m_splash->show();
    waitSeconds(m_clock, 4);
    m_splash->hide();
}

void TerminalApp::showUserGuide()
{
    const QString path = findUserGuide(m_guidePlaces);
    if (path.isEmpty()) {
        m_prompts.message(userGuideMissingText(m_guidePlaces), Prompts::Icon::Warning, Prompts::Buttons::Ok,
                          applicationTitle());
        return;
    }
    if (!m_guide)
        m_guide = new frmUserGuide(m_window.get());
    m_guide->showGuide(path);
    m_guide->show();
    m_guide->raise();
    m_guide->activateWindow();
}
