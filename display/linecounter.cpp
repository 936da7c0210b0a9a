#include "display/linecounter.h"

#include <cstring>

namespace {
// Distance between checkpoints: an edit far back rescans at most this much
// more than the text after it.
constexpr qsizetype checkpointSpacing = 65536;
}

qint64 LineCounter::count(QByteArrayView text, int wrapWidth)
{
    if (wrapWidth != m_width) {
        reset();
        m_width = wrapWidth;
    }
    const char *d = text.data();
    const qsizetype n = text.size();
    const qsizetype w = m_width;
    qsizetype lastCheckpoint = m_checkpoints.empty() ? 0 : m_checkpoints.back().start;
    while (m_next < n) {
        const qsizetype s = m_next;
        const qsizetype limit = s + w;
        const qsizetype scanEnd = limit < n ? limit : n;
        const void *cr = std::memchr(d + s, '\r', size_t(scanEnd - s));
        qsizetype next;
        if (cr)
            next = (static_cast<const char *>(cr) - d) + 2;
        else if (limit <= n)
            next = limit + 1;
        else
            break;   // runs off the end without a CR: more text may still end it
        ++m_count;
        m_next = next;
        if (m_next - lastCheckpoint >= checkpointSpacing) {
            m_checkpoints.push_back({m_next, m_count});
            lastCheckpoint = m_next;
        }
    }
    return m_count + (m_next < n ? 1 : 0);
}

void LineCounter::textChangedFrom(qsizetype pos)
{
    // A settled line stands when everything it examined and the character it
    // passed over lie before pos: its successor starts at or before pos + 1.
    if (m_next <= pos + 1)
        return;
    while (!m_checkpoints.empty() && m_checkpoints.back().start > pos + 1)
        m_checkpoints.pop_back();
    if (m_checkpoints.empty()) {
        m_count = 1;
        m_next = 0;
    } else {
        m_count = m_checkpoints.back().count;
        m_next = m_checkpoints.back().start;
    }
}

void LineCounter::reset()
{
    m_count = 1;
    m_next = 0;
    m_checkpoints.clear();
}
