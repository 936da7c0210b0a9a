/*
 * Helps tests check a session record file. readSessionRecord splits the file into lines and checks
 * each one both as a JSON object and through parseJsonLine. It returns the entries that parse and
 * lists every problem by line number. entryWords then turns one entry into a short phrase that
 * tests compare with the lists they expect.
 */
#pragma once

#include "readfile.h"
#include "transfer/sessionjson.h"

#include <QJsonDocument>
#include <QList>
#include <QStringList>

// Reads a session record back: every line must be a JSON object and an entry
// of the record; *problems gets one line for each that is not.
inline QList<SessionEntry> readSessionRecord(const QString &path, QStringList *problems)
{
    QList<SessionEntry> entries;
    // An unreadable file yields the single line "<unreadable>", so it shows up as problems and no
    // entries rather than as an empty record.
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty()) {
            if (i + 1 != lines.size())
                problems->append(QStringLiteral("line %1 is empty").arg(i + 1));
            continue;
        }
        QJsonParseError error;
        // This check is made apart from parseJsonLine, so a line that is not JSON can give two
        // problems.
        if (!QJsonDocument::fromJson(line, &error).isObject())
            problems->append(QStringLiteral("line %1 is not a JSON object: %2").arg(i + 1).arg(error.errorString()));
        SessionEntry e;
        if (const Result r = parseJsonLine(line, &e); !r)
            problems->append(QStringLiteral("line %1: %2: %3").arg(i + 1).arg(r.error(), QString::fromUtf8(line)));
        else
            entries.append(e);
    }
    return entries;
}

// An entry in a few words, for comparing a record with what a test expects:
// "tx key 0d", "tx script /a.lua 3 41", "tx transfer XMODEM 06", "rx 4f4b", "command pause press 1 200", "port opened",
// "event 4 Change in DSR Detected", "reply 7.000 20.000".
inline QString entryWords(const SessionEntry &e)
{
    QByteArray hex;
    appendHex(hex, e.bytes);
    // Built for every kind but used only by press and release sends and by command steps. It reads
    // "press 3" for a press and "release 3" for any other source.
    const QString command = QStringLiteral("%1 %2")
                                .arg(e.cause.source == SendSource::Press ? "press" : "release")
                                .arg(e.cause.slot);
    switch (e.kind) {
    case SessionEntry::Kind::Tx:
        // Sends are told apart by source, in this order. Any other source falls back to its
        // sourceName, as in "tx key 0d".
        if (e.cause.source == SendSource::Press || e.cause.source == SendSource::Release)
            return QStringLiteral("tx %1 %2").arg(command, QString::fromLatin1(hex));
        if (e.cause.source == SendSource::File)
            return QStringLiteral("tx file %1 %2").arg(e.cause.offset).arg(QString::fromLatin1(hex));
        if (e.cause.source == SendSource::Script)
            return QStringLiteral("tx script %1 %2 %3").arg(e.cause.file).arg(e.cause.line).arg(QString::fromLatin1(hex));
        if (e.cause.source == SendSource::Transfer)
            return QStringLiteral("tx transfer %1 %2").arg(e.cause.protocol, QString::fromLatin1(hex));
        return QStringLiteral("tx %1 %2").arg(QString::fromLatin1(sourceName(e.cause.source)), QString::fromLatin1(hex));
    case SessionEntry::Kind::Rx: return QStringLiteral("rx %1").arg(QString::fromLatin1(hex));
    case SessionEntry::Kind::Event: return QStringLiteral("event %1 %2").arg(e.code).arg(e.text);
    case SessionEntry::Kind::Port: return QStringLiteral("port %1").arg(e.change);
    case SessionEntry::Kind::Command: {
        QString words = QStringLiteral("command %1 %2").arg(QString::fromLatin1(stepName(e.step)), command);
        if (e.step == CommandStep::Step::Pause)
            words += QStringLiteral(" %1").arg(e.pauseMs);
        return words;
    }
    case SessionEntry::Kind::Transfer:
        return QStringLiteral("transfer %1 %2 %3: %4")
            .arg(QString::fromLatin1(transferStepName(e.transferStep)), e.cause.protocol, e.cause.file, e.text);
    case SessionEntry::Kind::Reply:
        return QStringLiteral("reply %1 %2")
            .arg(e.replyFirstUs < 0 ? QStringLiteral("none") : QString::fromLatin1(millisecondsText(e.replyFirstUs)),
                 e.replyEndUs < 0 ? QStringLiteral("none") : QString::fromLatin1(millisecondsText(e.replyEndUs)));
    }
    // Reached only for a kind the switch does not name.
    return QString();
}
