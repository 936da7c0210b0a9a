#pragma once

#include "display/receivetap.h"
#include "transfer/protocoltransfers.h"

// Hands the received stream to the file transfers, at Receiver::transferOrder:
// a running transfer takes its bytes before scripts and the panes.
class TransferTap : public ReceiveTap
{
public:
    explicit TransferTap(ProtocolTransfers &transfers) : m_transfers(transfers) {}
    QByteArray take(const QByteArray &block) override { return m_transfers.take(block); }

private:
    ProtocolTransfers &m_transfers;
};
