#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <deque>

// Values attached to stretches of a pane's text on the pane's absolute
// position scale (PaneText::front()): each change gives the value from its
// position up to the next change. A position that nothing was set for holds
// the value "none" (the default colours, no time).
//
// It follows the pane's text as that changes: a cut at the start and a
// shortening at the end drop what fell off (a stretch cut at its start keeps
// its value for what is left of it), so there are never more changes than
// characters; an edit in the middle moves what stands after it; and a
// switch of the display mode maps the positions into the converted text.
template <typename T>
class PositionRuns
{
public:
    struct Change
    {
        qint64 pos;
        T value;
        bool operator==(const Change &) const = default;
    };

    explicit PositionRuns(T none = T()) : m_none(std::move(none)) {}

    const T &none() const { return m_none; }
    const std::deque<Change> &changes() const { return m_changes; }
    qsizetype size() const { return qsizetype(m_changes.size()); }
    void clear() { m_changes.clear(); }

    T valueAt(qint64 pos) const
    {
        const auto it = upper(pos);
        return it == m_changes.begin() ? m_none : std::prev(it)->value;
    }

    // The value is value on [from, to); what stands at to and after keeps
    // its value.
    void set(qint64 from, qint64 to, const T &value)
    {
        if (to <= from)
            return;
        if (m_changes.empty() || m_changes.back().pos <= from) {
            // At the end, where received text is stamped and coloured: no
            // searching, at most the last change is replaced.
            const T after = m_changes.empty() ? m_none : m_changes.back().value;
            if (!m_changes.empty() && m_changes.back().pos == from)
                m_changes.pop_back();
            const T &before = m_changes.empty() ? m_none : m_changes.back().value;
            if (!(before == value))
                m_changes.push_back(Change{from, value});
            if (!(after == value))
                m_changes.push_back(Change{to, after});
            return;
        }
        const T after = valueAt(to);
        const T before = valueAt(from - 1);
        m_changes.erase(lower(from), upper(to));
        auto it = lower(from);
        if (!(after == value))
            it = m_changes.insert(it, Change{to, after});
        if (!(before == value))
            m_changes.insert(it, Change{from, value});
    }

    // The first position at or after from, and before to, whose value is not
    // none; to when there is none.
    qint64 firstSet(qint64 from, qint64 to) const
    {
        if (from >= to)
            return to;
        if (!(valueAt(from) == m_none))
            return from;
        for (auto it = upper(from); it != m_changes.end() && it->pos < to; ++it) {
            if (!(it->value == m_none))
                return it->pos;
        }
        return to;
    }

    // The text now stands on [front, end).
    void follow(qint64 front, qint64 end)
    {
        end = std::max(end, front);
        // Beyond the end nothing is set: text added there later starts with
        // none.
        if (!(valueAt(end) == m_none) || upper(end) != m_changes.end()) {
            const T last = valueAt(end - 1);
            m_changes.erase(lower(end), m_changes.end());
            if (!(last == m_none))
                m_changes.push_back(Change{end, m_none});
        }
        // The change in effect at front moves there.
        const auto first = upper(front);
        if (first != m_changes.begin()) {
            const T atFront = std::prev(first)->value;
            m_changes.erase(m_changes.begin(), first);
            if (!(atFront == m_none))
                m_changes.push_front(Change{front, atFront});
        }
    }

    // removed characters at pos were replaced by inserted ones, which hold
    // insertedValue; what stood after them moves by the difference.
    void edit(qint64 pos, qint64 removed, qint64 inserted, const T &insertedValue)
    {
        removed = std::max<qint64>(removed, 0);
        inserted = std::max<qint64>(inserted, 0);
        const T after = valueAt(pos + removed);
        const qint64 shift = inserted - removed;
        m_changes.erase(lower(pos), lower(pos + removed));
        for (auto it = lower(pos); it != m_changes.end(); ++it)
            it->pos += shift;
        // What followed the edit keeps its value.
        if (lower(pos + inserted) == m_changes.end() || lower(pos + inserted)->pos != pos + inserted)
            m_changes.insert(lower(pos + inserted), Change{pos + inserted, after});
        set(pos, pos + inserted, insertedValue);
        normalise();
    }

    // The text was converted to HEX tokens: the character at oldFront + i is
    // now the token at newFront + 4 i.
    void toHexForm(qint64 oldFront, qint64 newFront)
    {
        for (Change &c : m_changes)
            c.pos = newFront + 4 * (c.pos - oldFront);
    }

    // The HEX text hexText, which stood at oldFront, was read back into
    // characters that stand at newFront: a token gives one character, and
    // any other character stands for itself.
    void fromHexForm(QByteArrayView hexText, qint64 oldFront, qint64 newFront)
    {
        qsizetype i = 0;     // the step of the reading under way
        qint64 out = 0;      // the characters it has given
        for (Change &c : m_changes) {
            const qint64 rel = c.pos - oldFront;
            for (;;) {
                const qsizetype step = i < hexText.size() && hexText[i] == '<' ? 4 : 1;
                if (i >= hexText.size() || rel < i + step)
                    break;
                i += step;
                ++out;
            }
            c.pos = newFront + (rel <= 0 ? 0 : out);
        }
        // Changes that fell inside one token: the last one holds.
        std::deque<Change> merged;
        for (const Change &c : m_changes) {
            if (!merged.empty() && merged.back().pos == c.pos)
                merged.back() = c;
            else
                merged.push_back(c);
        }
        m_changes.swap(merged);
        normalise();
    }

private:
    using Iterator = typename std::deque<Change>::iterator;
    using ConstIterator = typename std::deque<Change>::const_iterator;

    // The first change at or after pos, and after pos.
    Iterator lower(qint64 pos)
    {
        return std::lower_bound(m_changes.begin(), m_changes.end(), pos,
                                [](const Change &c, qint64 p) { return c.pos < p; });
    }
    Iterator upper(qint64 pos)
    {
        return std::upper_bound(m_changes.begin(), m_changes.end(), pos,
                                [](qint64 p, const Change &c) { return p < c.pos; });
    }
    ConstIterator upper(qint64 pos) const
    {
        return std::upper_bound(m_changes.begin(), m_changes.end(), pos,
                                [](qint64 p, const Change &c) { return p < c.pos; });
    }

    // Drops changes that change nothing.
    void normalise()
    {
        std::deque<Change> kept;
        const T *previous = &m_none;
        for (const Change &c : m_changes) {
            if (c.value == *previous)
                continue;
            kept.push_back(c);
            previous = &kept.back().value;
        }
        m_changes.swap(kept);
    }

    T m_none;
    std::deque<Change> m_changes;
};
