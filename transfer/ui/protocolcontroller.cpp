/*
 * Connects the File menu's protocol items to ProtocolTransfers and the transfers' signals to a
 * progress window parented to the main window. While a transfer is busy, Send and Receive with
 * Protocol are disabled. started, progressed and finished drive the progress window, and its
 * Cancel calls back into the transfers.
 */
#include "transfer/ui/protocolcontroller.h"

#include "transfer/protocoltransfers.h"
#include "transfer/ui/frmtransferprogress.h"

#include <QAction>

ProtocolController::ProtocolController(const ProtocolControls &controls, ProtocolTransfers &transfers, QObject *parent)
    : QObject(parent), m_c(controls), m_transfers(transfers), m_progress(new frmTransferProgress(controls.window))
{
    connect(m_c.mnuSendProtocol, &QAction::triggered, &m_transfers, &ProtocolTransfers::sendWithProtocol);
    connect(m_c.mnuReceiveProtocol, &QAction::triggered, &m_transfers, &ProtocolTransfers::receiveWithProtocol);
    connect(m_c.mnuAutoReceive, &QAction::triggered, &m_transfers, &ProtocolTransfers::setAutoReceive);
    // Send and Receive with Protocol are disabled while busy, so a second transfer cannot start
    // from the menu.
    connect(&m_transfers, &ProtocolTransfers::busyChanged, this, [this](bool busy) {
        m_c.mnuSendProtocol->setEnabled(!busy);
        m_c.mnuReceiveProtocol->setEnabled(!busy);
    });
    connect(&m_transfers, &ProtocolTransfers::started, m_progress, &frmTransferProgress::startTransfer);
    connect(&m_transfers, &ProtocolTransfers::progressed, m_progress, &frmTransferProgress::setStatus);
    connect(&m_transfers, &ProtocolTransfers::finished, m_progress, &frmTransferProgress::finishTransfer);
    connect(m_progress, &frmTransferProgress::cancelRequested, &m_transfers, &ProtocolTransfers::cancel);
}

// The check mark is not kept in sync by a signal; callers run this to match the menu to the
// transfers' current setting.
void ProtocolController::showAutoReceive()
{
    m_c.mnuAutoReceive->setChecked(m_transfers.autoReceive());
}
