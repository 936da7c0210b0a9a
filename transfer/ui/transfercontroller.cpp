#include "transfer/ui/transfercontroller.h"

#include "app/ui/frmterminal.h"
#include "transfer/filesender.h"
#include "transfer/ui/frmcancelsend.h"
#include "transfer/modem.h"

#include <QAction>
#include <functional>

TransferController::TransferController(frmTerminal *window, AppContext &ctx)
    : QObject(window),
      m_window(window),
      m_sender(new FileSender(ctx, this)),
      m_modem(new Modem(ctx, this)),
      m_progress(new frmCancelSend(window))
{
    // Each command runs from its menu item and from its toolbar button.
    auto wire = [this](const char *menuItem, const char *button, std::function<void()> run) {
        connect(m_window->menuItem(QLatin1String(menuItem)), &QAction::triggered, this, run);
        m_window->setToolbarHandler(QLatin1String(button), run);
    };
    wire("mnuSendText", "TransmitTextFile", [this] { m_sender->sendFile(); });
    wire("mnuDial", "DialPhoneNumber", [this] { m_modem->dial(); });
    wire("mnuHangUp", "HangUpPhone", [this] { m_modem->hangUp(); });

    connect(m_sender, &FileSender::sendEnabledChanged, this,
            [this](bool on) { setEnabled("mnuSendText", "TransmitTextFile", on); });
    connect(m_modem, &Modem::hangUpEnabledChanged, this,
            [this](bool on) { setEnabled("mnuHangUp", "HangUpPhone", on); });

    connect(m_sender, &FileSender::sendStarted, m_progress, &frmCancelSend::startSend);
    connect(m_sender, &FileSender::progress, m_progress, &frmCancelSend::setProgress);
    connect(m_sender, &FileSender::sendFinished, m_progress, &frmCancelSend::finishSend);
    connect(m_progress, &frmCancelSend::cancelRequested, m_sender, &FileSender::cancel);
}

void TransferController::setEnabled(const char *menuItem, const char *button, bool enabled)
{
    m_window->menuItem(QLatin1String(menuItem))->setEnabled(enabled);
    m_window->toolbarButton(QLatin1String(button))->setEnabled(enabled);
}
