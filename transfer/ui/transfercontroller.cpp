/*
 * Builds the file sender, the modem and the send-progress window over the shared line, clock and
 * prompts, and ties each command's menu item and toolbar button to the same action. It registers
 * itself with the log as its state display, so opening or closing the log changes the window
 * caption and which of the two log items is enabled. The destructor removes that registration.
 */
#include "transfer/ui/transfercontroller.h"

#include "transfer/commlog.h"
#include "transfer/filesender.h"
#include "transfer/modem.h"
#include "transfer/ui/frmcancelsend.h"

#include <QAction>
#include <QWidget>
#include <functional>

TransferController::TransferController(const TransferControls &controls, LineTraffic &traffic, Clock &clock,
                                       Prompts &prompts, PortDisplay &portDisplay, CommLog &log, QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_log(log),
      m_sender(new FileSender(traffic, clock, prompts, this)),
      m_modem(new Modem(traffic, clock, prompts, portDisplay, this)),
      m_progress(new frmCancelSend(controls.window))
{
    // Each command runs from its menu item and from its toolbar button.
    auto wire = [this](QAction *item, QAction *button, const std::function<void()> &run) {
        connect(item, &QAction::triggered, this, run);
        connect(button, &QAction::triggered, this, run);
    };
    wire(m_c.mnuOpenLog, m_c.openLogButton, [this] { m_log.openLog(); });
    wire(m_c.mnuCloseLog, m_c.closeLogButton, [this] { m_log.closeLog(); });
    wire(m_c.mnuSendText, m_c.transmitTextFileButton, [this] { m_sender->sendFile(); });
    wire(m_c.mnuDial, m_c.dialButton, [this] { m_modem->dial(); });
    wire(m_c.mnuHangUp, m_c.hangUpButton, [this] { m_modem->hangUp(); });
    // From here the log calls showLogOpen and showNoLog; the destructor clears this so the log
    // keeps no pointer to a destroyed controller.
    m_log.setStateDisplay(this);

    // The toolbar buttons follow their items.
    connect(m_sender, &FileSender::sendEnabledChanged, m_c.mnuSendText, &QAction::setEnabled);
    connect(m_modem, &Modem::hangUpEnabledChanged, m_c.mnuHangUp, &QAction::setEnabled);

    // The progress window follows a send from start through progress to finish, and its cancel
    // request is routed back to the sender's cancel.
    connect(m_sender, &FileSender::sendStarted, m_progress, &frmCancelSend::startSend);
    connect(m_sender, &FileSender::progress, m_progress, &frmCancelSend::setProgress);
    connect(m_sender, &FileSender::sendFinished, m_progress, &frmCancelSend::finishSend);
    connect(m_progress, &frmCancelSend::cancelRequested, m_sender, &FileSender::cancel);
}

TransferController::~TransferController()
{
    m_log.setStateDisplay(nullptr);
}

void TransferController::showLogOpen(const QString &fileTitle)
{
    m_c.window->setWindowTitle(QStringLiteral("Corvane Terminal - ") + fileTitle);
    setLogItems(true);
}

void TransferController::showNoLog()
{
    m_c.window->setWindowTitle(QStringLiteral("Corvane Terminal"));
    setLogItems(false);
}

// The two log items are kept opposite: with a log open, Open Log is disabled and Close Log
// enabled, and the reverse with none.
void TransferController::setLogItems(bool open)
{
    m_c.mnuOpenLog->setEnabled(!open);
    m_c.mnuCloseLog->setEnabled(open);
}
