#pragma once

#include "transfer/ui/protocolcontrols.h"

#include <QObject>

class ProtocolTransfers;
class frmTransferProgress;

// Plugs the protocol transfers into the main window: the File menu's items,
// the check mark of Receive Automatically, and the progress window.
class ProtocolController : public QObject
{
    Q_OBJECT
public:
    ProtocolController(const ProtocolControls &controls, ProtocolTransfers &transfers, QObject *parent = nullptr);

    // Marks Receive Automatically as the transfers have it.
    void showAutoReceive();
    frmTransferProgress *progressWindow() const { return m_progress; }

private:
    ProtocolControls m_c;
    ProtocolTransfers &m_transfers;
    frmTransferProgress *m_progress;
};
