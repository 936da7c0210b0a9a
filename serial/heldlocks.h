#pragma once

#include <QString>
#include <QStringList>

// The lock files this program holds for the devices it has open, kept as C
// strings in a fixed table, so that a signal handler can remove them when the
// program has to end at once (see unlinkAll()). Noted and forgotten on the
// user-interface thread only.
namespace HeldLocks {

// How many lock files can be noted at a time.
constexpr int capacity = 8;

// Notes a lock file; returns its slot, 0 when the path is empty, too long or
// the table is full (the file is then left to the normal close).
int add(const QString &path);
// Forgets a slot from add(); 0 does nothing.
void remove(int slot);

// Removes every lock file noted. Async-signal-safe: it reads the table
// through atomic flags and calls only unlink().
void unlinkAll() noexcept;

// The paths noted now.
QStringList paths();

} // namespace HeldLocks
