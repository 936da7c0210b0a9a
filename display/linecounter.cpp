#include "display/linecounter.h"

#include <cstring>

namespace {
// Least distance between checkpoints: an edit far back rescans about this
// much more than the text after it (more within a long run without CR).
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
    // From one CR to the next, the lines between take w + 1 characters each
    // and are counted at once.
    while (m_next < n) {
        const qsizetype s = m_next;
        qsizetype lines;
        if (d[s] == '\r') {
            // A line that starts with its CR, as the empty lines that
            // levelling adds do.
            lines = 1;
            m_next = s + 2;
        } else if (const void *found = std::memchr(d + s, '\r', size_t(n - s))) {
            const qsizetype cr = static_cast<const char *>(found) - d;
            // Line (cr - s) / (w + 1) either examines the CR and ends after
            // it, or passes over it unexamined as the character after its w.
            lines = (cr - s) / (w + 1) + 1;
            m_next = (cr - s) % (w + 1) < w ? cr + 2 : cr + 1;
        } else if (n - s >= w) {
            // No CR ahead: the lines whose w characters are all there are
            // settled; the rest may still meet one.
            lines = (n - s - w) / (w + 1) + 1;
            m_next = s + lines * (w + 1);
        } else {
            break;
        }
        m_count += lines;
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
