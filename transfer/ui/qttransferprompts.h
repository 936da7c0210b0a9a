/*
 * Answers the file-transfer questions with Qt dialogs over parent.
 */
#pragma once

#include "transfer/transferprompts.h"

class QWidget;

// The questions of file transfers as dialogs over parent.
class QtTransferPrompts : public TransferPrompts
{
public:
    explicit QtTransferPrompts(QWidget *parent) : m_parent(parent) {}

    std::optional<SendChoice> chooseSend() override;
    std::optional<ReceiveChoice> chooseReceive(const QString &folder) override;
    ExistingFileAnswer existingFile(const ExistingFile &file) override;

private:
    std::optional<TransferProtocol> chooseProtocol(const QString &title, bool receiving);

    QWidget *m_parent;
    // The last protocol chosen, preselected in the next picker.
    TransferProtocol m_last = TransferProtocol::Zmodem;
};
