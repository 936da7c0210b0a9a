#pragma once

#include "transfer/transferfiles.h"
#include "transfer/xymodemoptions.h"
#include "transfer/zmodemoptions.h"

#include <QString>
#include <memory>

class Clock;
class TransferEngine;

// The protocols a user can choose, and the engines that speak them.
enum class TransferProtocol {
    Xmodem,          // CRC-16, 128-byte blocks (a receiver falls back to the checksum)
    XmodemChecksum,  // the one-byte checksum, 128-byte blocks
    Xmodem1K,        // CRC-16, 1024-byte blocks
    Ymodem,
    YmodemG,
    Zmodem,
};

// "XMODEM", "XMODEM (checksum)", "XMODEM-1K", "YMODEM", "YMODEM-G", "ZMODEM".
QString protocolName(TransferProtocol protocol);
// Whether the protocol names its files (YMODEM, ZMODEM) or the user must.
bool protocolNamesFiles(TransferProtocol protocol);
XymodemOptions xymodemOptions(TransferProtocol protocol);

// An engine that sends the files of source.
std::unique_ptr<TransferEngine> makeSender(TransferProtocol protocol, Clock &clock, OutgoingFiles &source);
// An engine that receives into folder: for XMODEM into fileName (opened as
// openAs), with knownSize the file's size when the user gave it (-1 keeps
// XMODEM's padding).
std::unique_ptr<TransferEngine> makeReceiver(TransferProtocol protocol, Clock &clock, ReceiveFolder &folder,
                                             const QString &fileName = QString(),
                                             ReceiveFolder::Open openAs = ReceiveFolder::Open::New, qint64 knownSize = -1);
