/*
 * Holds one pane's bytes on a growing absolute scale and keeps its styles, times and two line
 * counters in step with every change. Changes records what the widget must redo, and every change
 * ends by emitting changed().
 */
#include "display/panetext.h"

#include "display/utf8text.h"

#include <algorithm>

PaneText::PaneText(QObject *parent) : QObject(parent)
{
}

qint64 PaneText::lineCount(int wrapWidth) const
{
    return m_counter.count(m_text, wrapWidth);
}

qint64 PaneText::levelLineCount(int wrapWidth) const
{
    return m_levelCounter.count(m_text, wrapWidth) + m_linesCounted;
}

void PaneText::setUtf8(bool on)
{
    if (on == m_utf8)
        return;
    m_utf8 = on;
    m_counter.setUtf8(on);
    m_levelCounter.setUtf8(on);
    // A switch reads the whole text afresh, so everything from the front is dirty.
    markDirty(m_front);
    emit changed();
}

void PaneText::append(QByteArrayView bytes)
{
    m_text.append(bytes);
    m_changes.caretToEnd = true;
    emit changed();
}

void PaneText::setText(const QByteArray &text)
{
    // The scale only grows: new text starts where the old text ended, so no old position is used
    // again.
    m_front += m_text.size();
    m_text = text;
    m_linesCounted = 0;
    m_counter.reset();
    m_levelCounter.reset();
    m_styles.clear();
    m_times.clear();
    // A reset keeps a pending caretToEnd request.
    m_changes = Changes{unchanged, true, m_changes.caretToEnd};
    emit changed();
}

void PaneText::removeLast()
{
    if (m_text.isEmpty())
        return;
    // With UTF-8 the whole last character goes, not just its final byte.
    const qsizetype pos = m_utf8 ? Utf8::startBefore(m_text, m_text.size()) : m_text.size() - 1;
    m_text.truncate(pos);
    follow();
    m_counter.textChangedFrom(pos);
    m_levelCounter.textChangedFrom(pos);
    markDirty(m_front + pos);
    emit changed();
}

qsizetype PaneText::cutFront(qsizetype count)
{
    count = std::clamp<qsizetype>(count, 0, m_text.size());
    // Moves the cut to the end of a character it falls inside of, so a cut of 1 into a two-byte
    // character drops 2.
    if (m_utf8)
        count = Utf8::boundaryAtOrAfter(m_text, count);
    if (count == 0)
        return 0;
    // The level counter must see the cut bytes before they are removed; the plain counter just
    // starts over.
    m_levelCounter.dropFront(m_text, count);
    m_text.remove(0, count);
    m_front += count;
    follow();
    m_counter.reset();
    emit changed();
    return count;
}

void PaneText::moveCaretToEnd()
{
    m_changes.caretToEnd = true;
    emit changed();
}

void PaneText::applyUserEdit(qsizetype pos, qsizetype count, QByteArrayView inserted)
{
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    count = std::clamp<qsizetype>(count, 0, m_text.size() - pos);
    m_text.replace(pos, count, inserted);
    // Styles and times stand on absolute positions, so pos is offset by m_front.
    m_styles.edit(m_front + pos, count, inserted.size());
    m_times.edit(m_front + pos, count, inserted.size());
    if (m_typedUs && !inserted.isEmpty())
        m_times.stamp(m_front + pos, m_front + pos + inserted.size(), *m_typedUs);
    m_counter.textChangedFrom(pos);
    m_levelCounter.textChangedFrom(pos);
    markDirty(m_front + pos);
    emit changed();
}

PaneText::Changes PaneText::takeChanges()
{
    return std::exchange(m_changes, Changes{});
}

void PaneText::markDirty(qint64 absolutePos)
{
    m_changes.dirtyFrom = std::min(m_changes.dirtyFrom, absolutePos);
}

void PaneText::follow()
{
    m_styles.follow(m_front, end());
    m_times.follow(m_front, end());
}
