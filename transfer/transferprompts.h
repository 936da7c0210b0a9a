#pragma once

#include "transfer/transferfiles.h"
#include "transfer/transferprotocol.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the user chose for "Send with Protocol...".
struct SendChoice
{
    QStringList files;
    TransferProtocol protocol = TransferProtocol::Zmodem;
};

// What the user chose for "Receive with Protocol...".
struct ReceiveChoice
{
    QString folder;
    TransferProtocol protocol = TransferProtocol::Zmodem;
    QString fileName;          // XMODEM: the name the file is kept under
};

// The questions of file transfers. The program asks them with dialogs,
// tests answer them from a script.
class TransferPrompts
{
public:
    virtual ~TransferPrompts() = default;

    // The files to send and the protocol; nothing when cancelled.
    virtual std::optional<SendChoice> chooseSend() = 0;
    // The folder to receive into (folder is where to start), the protocol
    // and, for XMODEM, the file name; nothing when cancelled.
    virtual std::optional<ReceiveChoice> chooseReceive(const QString &folder) = 0;
    // A received file's name is taken: "Overwrite", "Keep Both" or "Skip".
    virtual ExistingFileAnswer existingFile(const ExistingFile &file) = 0;
};
