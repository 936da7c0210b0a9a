#pragma once

#include "transfer/transferfiles.h"

#include <QByteArray>
#include <QByteArrayView>

// How YMODEM's block 0 and ZMODEM's ZFILE describe a file: its name, NUL,
// then in text its size (decimal), modification time and mode (octal), a
// serial number 0 and the number of files left, and NUL.
struct FileOffer
{
    QByteArray name;        // as sent, without its NUL
    qint64 size = -1;       // -1 when not given
    qint64 modified = 0;    // seconds since 1970; 0 when not given
    quint32 mode = 0;

    // Reads an offer; missing or malformed numbers stay unknown.
    static FileOffer parse(QByteArrayView data);
};

// The offer of a file (without padding). An empty name gives two NULs, the
// empty offer that ends a YMODEM batch.
QByteArray fileOfferText(const OutgoingFileInfo &file, int filesLeft);
