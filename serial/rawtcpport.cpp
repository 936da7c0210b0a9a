/*
 * Gives the plain TCP port its data-only behaviour: opening succeeds at once with a queued remark,
 * and reading any modem line fails with a message.
 */
#include "serial/rawtcpport.h"

#include <QMetaObject>

RawTcpPort::~RawTcpPort()
{
    shutDown();
}

Result RawTcpPort::startSession()
{
    const QString remark = QStringLiteral("%1 carries data only: settings and modem lines are not available.").arg(url().text());
    // Queued, so the remark is emitted later from the event loop rather than while the port is
    // still opening.
    QMetaObject::invokeMethod(this, [this, remark] { emit portRemark(remark); }, Qt::QueuedConnection);
    return Result::success();
}

std::optional<bool> RawTcpPort::deviceLine(ModemLine, QString *error) const
{
    if (error)
        *error = QStringLiteral("Not available: %1 carries data only, without modem lines.").arg(url().text());
    return std::nullopt;
}
