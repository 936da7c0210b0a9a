#pragma once

#include <QByteArray>

class SessionTableModel;

// Every row of the Session window's table as CSV with the record's own
// fields (n, t, s, kind, source, slot, name, file, offset, hex, text, detail,
// reply_to, reply_first_ms, reply_end_ms), one line each ending CR LF.
QByteArray sessionCsv(const SessionTableModel &table);
