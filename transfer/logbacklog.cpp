/*
 * Keeps received bytes in order: in memory up to a limit, then spilled to a temporary file that
 * refill() reads back in limit-sized pieces once memory is used up. m_memoryFrom marks the
 * consumed head of m_memory, so drop() only has to compact now and then. The spill file holds the
 * waiting bytes between m_spillFrom and m_spillEnd. Bytes that a failed spill or read-back gives
 * up are added to the lost count.
 */
#include "transfer/logbacklog.h"

#include <QDir>
#include <QTemporaryFile>

LogBacklog::LogBacklog(qint64 memoryLimit) : m_limit(qMax<qint64>(1, memoryLimit))
{
}

LogBacklog::~LogBacklog() = default;

void LogBacklog::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Once anything is spilled, later bytes go behind it, so order holds.
    if (m_spillEnd == m_spillFrom && inMemory() + bytes.size() <= m_limit) {
        m_memory.append(bytes.data(), bytes.size());
        return;
    }
    if (!spill(bytes))
        m_lost += bytes.size();
}

bool LogBacklog::spill(QByteArrayView bytes)
{
    if (!m_spill) {
        m_spill = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("velmora-log-XXXXXX")));
        if (!m_spill->open()) {
            m_spill.reset();
            return false;
        }
    }
    if (!m_spill->seek(m_spillEnd))
        return false;
    const qint64 n = m_spill->write(bytes.data(), bytes.size());
    if (n != bytes.size()) {
        // A part written is not counted: the next spill overwrites it.
        m_spill->unsetError();
        return false;
    }
    if (!m_spill->flush())
        return false;
    m_spillEnd += n;
    return true;
}

void LogBacklog::refill()
{
    // Reads back only when memory is fully consumed, so bytes in memory always come before spilled
    // ones.
    if (inMemory() > 0 || m_spillFrom == m_spillEnd || !m_spill)
        return;
    m_memory.clear();
    m_memoryFrom = 0;
    // At most m_limit bytes come back at a time: with a limit of 4 and 10 spilled, the first
    // refill takes bytes 0-3 and m_spillFrom becomes 4.
    const QByteArray back = m_spill->seek(m_spillFrom) ? m_spill->read(qMin(m_limit, m_spillEnd - m_spillFrom))
                                                       : QByteArray();
    if (back.isEmpty()) {
        // The file cannot be read back: what it held is lost.
        m_lost += m_spillEnd - m_spillFrom;
        m_spillFrom = m_spillEnd = 0;
        m_spill.reset();
        return;
    }
    m_memory = back;
    m_spillFrom += back.size();
    if (m_spillFrom == m_spillEnd) {
        // All read back: the file starts over empty.
        m_spillFrom = m_spillEnd = 0;
        m_spill->resize(0);
    }
}

QByteArray LogBacklog::front(qint64 max)
{
    refill();
    return m_memory.mid(m_memoryFrom, qMin(max, inMemory()));
}

void LogBacklog::drop(qint64 n)
{
    m_memoryFrom += qBound<qint64>(0, n, inMemory());
    // Compacts when everything is consumed or the dead head grows past the limit, so most drops
    // only move m_memoryFrom.
    if (m_memoryFrom == m_memory.size() || m_memoryFrom > m_limit) {
        m_memory.remove(0, m_memoryFrom);
        m_memoryFrom = 0;
    }
}

void LogBacklog::clear()
{
    m_memory.clear();
    m_memoryFrom = 0;
    m_spill.reset();
    m_spillFrom = m_spillEnd = m_lost = 0;
}
