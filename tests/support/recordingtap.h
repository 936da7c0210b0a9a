#pragma once

#include "transfer/sessionentry.h"
#include "transfer/sessiontap.h"

#include <QStringList>

// A session tap that writes down each report in a few words, in order:
// "sent key 41", "received 4f4b", "event 3 Change in CTS Detected",
// "error 1009 Parity Error", "command start".
class RecordingTap : public SessionTap
{
public:
    void sent(const QByteArray &bytes, const SendCause &cause) override
    {
        reports << QStringLiteral("sent %1 %2").arg(QString::fromLatin1(sourceName(cause.source)),
                                                      QString::fromLatin1(bytes.toHex()));
        causes << cause;
    }
    void sentAt(const QByteArray &bytes, const SendCause &cause, qint64 clockUs) override
    {
        sent(bytes, cause);
        sentTimes << clockUs;
    }
    void received(const QByteArray &bytes) override
    {
        reports << QStringLiteral("received %1").arg(QString::fromLatin1(bytes.toHex()));
    }
    void receivedAt(const QByteArray &bytes, qint64 clockUs) override
    {
        received(bytes);
        receivedTimes << clockUs;
    }
    void lineEvent(int code, const QString &text, bool error) override
    {
        reports << QStringLiteral("%1 %2 %3").arg(error ? "error" : "event").arg(code).arg(text);
    }
    void command(const CommandStep &step) override
    {
        reports << QStringLiteral("command %1").arg(QString::fromLatin1(stepName(step.step)));
    }
    void transfer(const TransferStep &step) override
    {
        reports << QStringLiteral("transfer %1 %2 %3 %4")
                       .arg(QString::fromLatin1(transferStepName(step.step)), step.protocol, step.file, step.reason)
                       .trimmed();
    }

    QStringList reports;
    QList<SendCause> causes;   // the cause of each "sent"
    QList<qint64> receivedTimes;   // the clock time of each "received" that came with one
    QList<qint64> sentTimes;       // the same for each "sent"
};
