#pragma once

#include <QByteArray>

// Reading and writing the far end of a test's line (a pty master, a pty
// slave opened raw) while the program's side, in the same thread, keeps
// being served its events.

// Writes all bytes, waiting while the line is full, for at most 10 s.
bool writeServing(int fd, const QByteArray &data);
// Reads until count bytes are in or timeoutMs have passed.
QByteArray readServing(int fd, int count, int timeoutMs);
