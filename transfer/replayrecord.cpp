/*
 * Splits the record at newlines, parses each non-blank line as a JSON object, and folds
 * consecutive "tx" entries into one exchange's sent bytes and the "rx" entries after them into its
 * replies. Each reply is timed from the stamp of the last "tx" before it. *exchanges is replaced
 * only when every line reads; a failure leaves it as it was.
 */
#include "transfer/replayrecord.h"

#include "transfer/sessionentry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace {

Result damaged(qint64 line, const QString &why)
{
    return Result::failure(QStringLiteral("line %1: %2").arg(line).arg(why));
}

} // namespace

Result readReplayRecord(QByteArrayView record, QList<ReplayExchange> *exchanges)
{
    QList<ReplayExchange> out;
    // The exchange being read, and the time its answers count from.
    bool open = false;
    qint64 baseUs = 0;
    qint64 lineNumber = 0;
    qsizetype from = 0;
    while (from < record.size()) {
        // A last line without a newline runs to the end of the record.
        qsizetype end = record.indexOf('\n', from);
        if (end < 0)
            end = record.size();
        QByteArrayView line = record.sliced(from, end - from);
        from = end + 1;
        ++lineNumber;
        // Lines ending in CR LF read like lines ending in LF.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;

        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError)
            return damaged(lineNumber, QStringLiteral("not JSON: %1 at %2").arg(error.errorString()).arg(error.offset));
        if (!doc.isObject())
            return damaged(lineNumber, QStringLiteral("not a JSON object"));
        const QJsonObject o = doc.object();
        const QJsonValue kind = o.value(QLatin1String("kind"));
        if (!kind.isString())
            return damaged(lineNumber, QStringLiteral("\"kind\" is not a text"));
        const QString k = kind.toString();

        // Each recording in the file starts its times again.
        if (k == QLatin1String("port") && o.value(QLatin1String("change")).toString() == QLatin1String("recording")) {
            open = false;
            continue;
        }
        const bool tx = k == QLatin1String("tx");
        if (!tx && k != QLatin1String("rx"))
            continue;

        const QJsonValue hex = o.value(QLatin1String("hex"));
        const QJsonValue s = o.value(QLatin1String("s"));
        if (!hex.isString())
            return damaged(lineNumber, QStringLiteral("\"hex\" is not a text"));
        const std::optional<QByteArray> bytes = bytesFromHex(hex.toString().toLatin1());
        if (!bytes || hex.toString().size() != hex.toString().toLatin1().size())
            return damaged(lineNumber, QStringLiteral("\"hex\" is not pairs of hex digits"));
        // The negated form also refuses NaN, and the upper bound keeps the value times 1e6 well
        // inside qint64.
        if (!s.isDouble() || !(s.toDouble() >= 0 && s.toDouble() < 9.0e9))
            return damaged(lineNumber, QStringLiteral("\"s\" is not a time in seconds"));
        const qint64 us = std::llround(s.toDouble() * 1e6);
        // Empty bytes are still checked above, but they add no exchange.
        if (bytes->isEmpty())
            continue;

        if (tx) {
            // A new exchange starts when none is open, when the open one already has replies (a
            // "tx" after an "rx"), or when it is a greeting with nothing sent; otherwise the bytes
            // join those already sent.
            if (!open || !out.last().replies.isEmpty() || out.last().sent.isEmpty()) {
                out.append(ReplayExchange{{}, {}, lineNumber});
                open = true;
            }
            out.last().sent += *bytes;
            // Replies count from the latest "tx", so for sent bytes at 2.0 s and 2.1 s, an "rx" at
            // 2.3 s gets afterUs 200000.
            baseUs = us;
        } else {
            if (!open) {
                out.append(ReplayExchange{{}, {}, lineNumber});
                open = true;
                baseUs = us;
            }
            // An "rx" stamped earlier than the "tx" it follows is clamped to zero delay.
            out.last().replies.append({std::max<qint64>(0, us - baseUs), *bytes});
        }
    }
    *exchanges = out;
    return Result::success();
}
