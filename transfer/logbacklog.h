#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class QTemporaryFile;

// Received bytes that wait, in the order they came, for the log to take them
// again. The oldest are kept in memory up to a limit; what comes after is
// spilled, still in order, to a temporary file, and read back as the memory
// empties. Bytes that can be neither kept nor spilled are counted as lost.
class LogBacklog
{
public:
    static constexpr qint64 defaultMemoryLimit = 1 << 20;

    explicit LogBacklog(qint64 memoryLimit = defaultMemoryLimit);
    ~LogBacklog();
    LogBacklog(const LogBacklog &) = delete;
    LogBacklog &operator=(const LogBacklog &) = delete;

    // Takes effect for bytes appended from now on.
    void setMemoryLimit(qint64 bytes) { m_limit = qMax<qint64>(1, bytes); }

    void append(QByteArrayView bytes);

    // Bytes waiting, in memory and spilled.
    qint64 size() const { return m_memory.size() - m_memoryFrom + m_spillEnd - m_spillFrom; }
    bool isEmpty() const { return size() == 0; }
    // Bytes held in memory now; never much above the limit.
    qint64 inMemory() const { return m_memory.size() - m_memoryFrom; }
    // Bytes that had to be given up because the spill file failed.
    qint64 lost() const { return m_lost; }

    // The oldest waiting bytes, at most max of them.
    QByteArray front(qint64 max);
    // Removes the oldest n bytes (at most those front() gave).
    void drop(qint64 n);

    // Forgets everything, the lost count included.
    void clear();

private:
    bool spill(QByteArrayView bytes);
    void refill();

    qint64 m_limit;
    QByteArray m_memory;
    qint64 m_memoryFrom = 0;
    std::unique_ptr<QTemporaryFile> m_spill;
    qint64 m_spillFrom = 0;   // next byte to read back
    qint64 m_spillEnd = 0;    // end of what was spilled
    qint64 m_lost = 0;
};
