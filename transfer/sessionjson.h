#pragma once

#include "base/result.h"
#include "base/timetext.h"
#include "transfer/sessionentry.h"
#include "transfer/walltime.h"

#include <QByteArray>
#include <QByteArrayView>

// Appends the entry as one line of JSON (UTF-8, no line break inside, '\n'
// at the end).
void appendJsonLine(QByteArray &out, const SessionEntry &entry, WallTimeText &wall);

// Reads one line of a record back into an entry; the line may end in "\n" or
// "\r\n". A line that is not an entry of the record fails with the reason.
Result parseJsonLine(QByteArrayView line, SessionEntry *entry);
