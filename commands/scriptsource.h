#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads a script file: a file that is missing, cannot be read or is not
// UTF-8 fails with a message that names it. A byte-order mark is dropped, and
// a first line that starts with "#" (#!/usr/bin/env ...) is read as a
// comment, so line numbers stay those of the file.
Result readScriptSource(const QString &path, QByteArray *source);

// The offset of the first byte that is not part of valid UTF-8, or -1.
qsizetype firstInvalidUtf8(QByteArrayView bytes);

// Text a script gives (UTF-8) mixed with bytes from the line: each valid
// UTF-8 sequence is its character, any other byte its Latin-1 character.
QString textFromBytes(QByteArrayView bytes);
