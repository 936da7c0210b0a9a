#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One part of a device's answer: its bytes, and when they came after the
// last byte the program had sent before them.
struct ReplayReply
{
    qint64 afterUs = 0;
    QByteArray bytes;
};

// One exchange of a recorded session: the bytes the program sent in a row
// (the "tx" entries between two answers), and the device's answer that
// followed them (the "rx" entries up to the next "tx"). What the device said
// before the program sent anything is an exchange with nothing sent, its
// times counted from its first part.
struct ReplayExchange
{
    QByteArray sent;
    QList<ReplayReply> replies;
    qint64 line = 0;          // the line of the record the exchange starts on
};

// Reads a session record (JSON Lines) into its exchanges. Only the bytes
// and times of "tx" and "rx" entries matter: every other kind of entry, and
// a "tx" of any source, is taken as it comes, so records of later versions
// read too. A record of several recordings plays them one after another.
// A line that is not an entry (not a JSON object, no "kind", a "tx" or "rx"
// without readable "hex" and "s") fails, naming the line.
Result readReplayRecord(QByteArrayView record, QList<ReplayExchange> *exchanges);
