/*
 * Maps each protocol a user can choose to its display name, tells whether it carries file names,
 * and builds the matching engine. ZMODEM gets its own sender or receiver with default
 * ZmodemOptions. Every other choice shares the XMODEM/YMODEM engines, set up by xymodemOptions().
 */
#include "transfer/transferprotocol.h"

#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"
#include "transfer/zmodemreceiver.h"
#include "transfer/zmodemsender.h"

QString protocolName(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::Xmodem: return QStringLiteral("XMODEM");
    case TransferProtocol::XmodemChecksum: return QStringLiteral("XMODEM (checksum)");
    case TransferProtocol::Xmodem1K: return QStringLiteral("XMODEM-1K");
    case TransferProtocol::Ymodem: return QStringLiteral("YMODEM");
    case TransferProtocol::YmodemG: return QStringLiteral("YMODEM-G");
    case TransferProtocol::Zmodem: return QStringLiteral("ZMODEM");
    }
    // This is reached only for a value outside the enum's named members, which gives an empty
    // name.
    return QString();
}

bool protocolNamesFiles(TransferProtocol protocol)
{
    return protocol == TransferProtocol::Ymodem || protocol == TransferProtocol::YmodemG || protocol == TransferProtocol::Zmodem;
}

XymodemOptions xymodemOptions(TransferProtocol protocol)
{
    // Starts from the XymodemOptions defaults, so XMODEM and ZMODEM return them unchanged.
    // XmodemChecksum changes only checksum and keeps the default kind.
    XymodemOptions options;
    switch (protocol) {
    case TransferProtocol::XmodemChecksum:
        options.checksum = true;
        break;
    case TransferProtocol::Xmodem1K:
        options.kind = XymodemOptions::Kind::Xmodem1K;
        break;
    case TransferProtocol::Ymodem:
        options.kind = XymodemOptions::Kind::Ymodem;
        break;
    case TransferProtocol::YmodemG:
        options.kind = XymodemOptions::Kind::YmodemG;
        break;
    case TransferProtocol::Xmodem:
    case TransferProtocol::Zmodem:
        break;
    }
    return options;
}

std::unique_ptr<TransferEngine> makeSender(TransferProtocol protocol, Clock &clock, OutgoingFiles &source)
{
    if (protocol == TransferProtocol::Zmodem)
        return std::make_unique<ZmodemSender>(clock, source, ZmodemOptions());
    // Every choice other than ZMODEM builds an XymodemSender, plain XMODEM and its checksum form
    // included.
    return std::make_unique<XymodemSender>(clock, source, xymodemOptions(protocol));
}

std::unique_ptr<TransferEngine> makeReceiver(TransferProtocol protocol, Clock &clock, ReceiveFolder &folder,
                                             const QString &fileName, ReceiveFolder::Open openAs, qint64 knownSize)
{
    if (protocol == TransferProtocol::Zmodem)
        return std::make_unique<ZmodemReceiver>(clock, folder, ZmodemOptions());
    // fileName, openAs and knownSize reach only this receiver; the ZMODEM branch above ignores
    // them.
    XymodemOptions options = xymodemOptions(protocol);
    options.knownSize = knownSize;
    return std::make_unique<XymodemReceiver>(clock, folder, options, fileName, openAs);
}
