/*
 * Turns each row of the session table into one CSV line under a fixed header, ending lines with CR
 * LF. Fields that do not apply to an entry's kind are left empty, so every line has the same 15
 * fields.
 */
#include "transfer/sessioncsv.h"

#include "base/timetext.h"
#include "transfer/sessionentrytext.h"
#include "transfer/sessiontablemodel.h"
#include "transfer/walltime.h"

#include <QList>

namespace {

QByteArray csvField(const QString &text)
{
    QByteArray out = text.toUtf8();
    // Text holding a comma, quote or line break is quoted, with inner quotes doubled: a"b becomes
    // "a""b".
    if (out.contains(',') || out.contains('"') || out.contains('\n') || out.contains('\r')) {
        out.replace("\"", "\"\"");
        out = '"' + out + '"';
    }
    return out;
}

} // namespace

QByteArray sessionCsv(const SessionTableModel &table)
{
    QByteArray out("n,t,s,kind,source,slot,name,file,offset,hex,text,detail,reply_to,reply_first_ms,reply_end_ms\r\n");
    WallTimeText wall;
    for (int row = 0; row < table.rowCount(); ++row) {
        const SessionEntry *e = table.entryAt(row);
        if (!e)
            continue;
        const bool bytes = e->kind == SessionEntry::Kind::Tx || e->kind == SessionEntry::Kind::Rx;
        // Command entries, and "tx" entries from a press or a release, get a source, slot and
        // name.
        const bool command = e->kind == SessionEntry::Kind::Command
                             || (e->kind == SessionEntry::Kind::Tx
                                 && (e->cause.source == SendSource::Press || e->cause.source == SendSource::Release));
        QByteArray t;
        wall.append(t, e->wallUs, e->utcOffsetS);
        QList<QByteArray> f;
        // The time keeps what append() wrote without its first and last byte.
        f << QByteArray::number(e->n) << t.mid(1, t.size() - 2) << secondsText(e->us) << kindName(e->kind);
        f << (e->kind == SessionEntry::Kind::Tx || command ? sourceName(e->cause.source) : QByteArray());
        f << (command ? QByteArray::number(e->cause.slot) : QByteArray());
        f << (command ? csvField(QString::fromLatin1(e->cause.name)) : QByteArray());
        const bool file = e->kind == SessionEntry::Kind::Tx && e->cause.source == SendSource::File;
        f << (file ? csvField(e->cause.file) : QByteArray()) << (file ? QByteArray::number(e->cause.offset) : QByteArray());
        QByteArray hex;
        if (bytes)
            appendHex(hex, e->bytes);
        f << hex << (bytes ? csvField(QString::fromLatin1(printableText(e->bytes))) : QByteArray());
        f << csvField(SessionEntryText::detail(*e));
        f << (e->replyTo > 0 ? QByteArray::number(e->replyTo) : QByteArray());
        // Reply times appear only for an entry that awaited a reply whose figures are known and
        // whose first byte came; otherwise both fields stay empty.
        const bool replied = e->awaitsReply && e->replyKnown && e->replyFirstUs >= 0;
        f << (replied ? millisecondsText(e->replyFirstUs) : QByteArray())
          << (replied ? millisecondsText(e->replyEndUs) : QByteArray());
        out += f.join(',') + "\r\n";
    }
    return out;
}
