/*
 * Keeps lock-file paths as NUL-terminated bytes in a static table of HeldLocks::capacity slots,
 * each with an atomic in-use flag. add() copies the path into a free slot before setting its flag,
 * and unlinkAll() and paths() read only slots whose flag is set, so they see a slot only with its
 * whole path. Slot numbers are the index plus one, which leaves 0 to mean "not noted".
 */
#include "serial/heldlocks.h"

#include <QFile>

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};

Slot table[HeldLocks::capacity];

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only read lock-free atomics");

} // namespace

int HeldLocks::add(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // The path must fit together with its terminator, so it can be at most PATH_MAX - 1 bytes
    // long.
    if (bytes.isEmpty() || bytes.size() >= PATH_MAX)
        return 0;
    for (int i = 0; i < capacity; ++i) {
        Slot &s = table[i];
        if (s.used.load(std::memory_order_acquire))
            continue;
        // The path is whole before a handler can see the slot in use.
        std::memcpy(s.path, bytes.constData(), size_t(bytes.size()) + 1);
        s.used.store(true, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void HeldLocks::remove(int slot)
{
    if (slot < 1 || slot > capacity)
        return;
    table[slot - 1].used.store(false, std::memory_order_release);
}

void HeldLocks::unlinkAll() noexcept
{
    for (Slot &s : table) {
        if (s.used.load(std::memory_order_acquire))
            ::unlink(s.path);
    }
}

QStringList HeldLocks::paths()
{
    QStringList out;
    for (const Slot &s : table) {
        if (s.used.load(std::memory_order_acquire))
            out << QFile::decodeName(s.path);
    }
    return out;
}
