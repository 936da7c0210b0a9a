/*
 * Holds the received bytes that no expect has taken yet, twice over: as raw bytes and as a Latin-1
 * QString of the same length, so that an offset found by a regular expression is also a byte
 * offset. append() grows both copies, take() and finish() run a scan() for each alternative, and
 * takeOut() cuts the winning match from the front. Each Search keeps scanFrom, state and start
 * between calls, so later scans resume where earlier ones stopped. Any change that shifts offsets
 * (dropping, discarding, taking) resets every Search to offset 0 and state None.
 */
#include "commands/expectmatcher.h"

#include <algorithm>

void ExpectMatcher::append(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    m_text.append(QString::fromLatin1(bytes));
    // Past 1 MiB the oldest bytes go, e.g. 1048576 waiting plus 10 appended drops the first 10.
    if (m_bytes.size() > keepBytes)
        dropOldest(m_bytes.size() - keepBytes);
}

void ExpectMatcher::dropOldest(qsizetype count)
{
    m_bytes.remove(0, count);
    m_text.remove(0, count);
    // The removal shifts every offset, so each search starts over from the new front.
    for (Search &s : m_searches) {
        s.scanFrom = 0;
        s.state = State::None;
    }
}

void ExpectMatcher::setPatterns(const QList<ExpectPattern> &patterns)
{
    m_searches.clear();
    for (const ExpectPattern &p : patterns) {
        Search s;
        s.pattern = p;
        m_searches.append(s);
    }
}

QByteArray ExpectMatcher::discard()
{
    QByteArray out;
    // The swap hands back every waiting byte and leaves the stream empty in one step.
    out.swap(m_bytes);
    m_text.clear();
    for (Search &s : m_searches) {
        s.scanFrom = 0;
        s.state = State::None;
    }
    return out;
}

void ExpectMatcher::scan(Search &s, bool final)
{
    const qsizetype size = m_bytes.size();
    if (s.state == State::Complete)
        return;
    if (!s.pattern.regex) {
        const QByteArray &needle = s.pattern.text;
        const qsizetype at = m_bytes.indexOf(needle, s.scanFrom);
        if (at >= 0) {
            s.state = State::Complete;
            s.start = at;
            s.end = at + needle.size();
            return;
        }
        // The earliest tail of the stream that begins the text may still
        // become a match.
        s.state = State::None;
        // Only the last needle.size() - 1 positions can hold an unfinished match. Example: needle
        // "OK\r\n", stream "abOK": p runs from 1; "bOK" is not a prefix of the needle, "OK" is, so
        // the state is Partial at 2.
        for (qsizetype p = std::max(s.scanFrom, size - needle.size() + 1); p < size; ++p) {
            if (needle.startsWith(QByteArrayView(m_bytes).sliced(p))) {
                s.state = State::Partial;
                s.start = p;
                break;
            }
        }
        // With a partial, the next scan restarts at its start; without one, at the first position
        // a later match could still begin (1 for "abcd" and a four-byte needle).
        s.scanFrom = s.state == State::Partial ? s.start : std::max<qsizetype>(s.scanFrom, size - needle.size() + 1);
        s.scanFrom = std::max<qsizetype>(s.scanFrom, 0);
        return;
    }

    const QRegularExpression &re = *s.pattern.regex;
    if (final) {
        const QRegularExpressionMatch m = re.match(m_text, s.scanFrom);
        if (m.hasMatch()) {
            s.state = State::Complete;
            s.start = m.capturedStart(0);
            s.end = m.capturedEnd(0);
            s.match = m;
        }
        return;
    }
    // Hard partial matching reports a partial match whenever the search ran
    // into the end of the bytes: a complete match it reports cannot grow.
    const QRegularExpressionMatch m = re.match(m_text, s.scanFrom, QRegularExpression::PartialPreferFirstMatch);
    // A complete match stays Complete, because scan() returns at once for it, until takeOut()
    // resets the searches.
    if (m.hasMatch()) {
        s.state = State::Complete;
        s.start = m.capturedStart(0);
        s.end = m.capturedEnd(0);
        s.match = m;
    } else if (m.hasPartialMatch()) {
        s.state = State::Partial;
        s.start = m.capturedStart(0);
        s.scanFrom = s.start;
    } else {
        s.state = State::None;
        // Neither a match nor a partial: no match can start before the present end of the stream.
        s.scanFrom = size;
    }
}

int ExpectMatcher::earliestComplete() const
{
    int best = -1;
    for (int i = 0; i < m_searches.size(); ++i) {
        const Search &s = m_searches[i];
        // The strict < keeps the lower index on a tie, so the alternative listed first wins.
        if (s.state == State::Complete && (best < 0 || s.start < m_searches[best].start))
            best = i;
    }
    return best;
}

std::optional<ExpectMatch> ExpectMatcher::take()
{
    for (Search &s : m_searches)
        scan(s, false);
    const int best = earliestComplete();
    if (best < 0)
        return std::nullopt;
    // An alternative that may still match earlier, or at the same place
    // while listed first, decides later.
    for (int i = 0; i < m_searches.size(); ++i) {
        const Search &s = m_searches[i];
        // Example: alternatives {"OK\r\n", "OK"} over "OK": the second is complete at 0, but the
        // first is partial at 0 and listed first, so nothing is taken yet.
        if (s.state == State::Partial && (s.start < m_searches[best].start || (s.start == m_searches[best].start && i < best)))
            return std::nullopt;
    }
    return takeOut(m_searches[best], best);
}

std::optional<ExpectMatch> ExpectMatcher::finish()
{
    for (Search &s : m_searches)
        scan(s, true);
    const int best = earliestComplete();
    if (best < 0)
        return std::nullopt;
    // Partial searches are ignored here, so a complete match that could still have grown is taken.
    return takeOut(m_searches[best], best);
}

ExpectMatch ExpectMatcher::takeOut(const Search &s, int index)
{
    ExpectMatch out;
    out.index = index;
    out.before = m_bytes.left(s.start);
    out.text = m_bytes.mid(s.start, s.end - s.start);
    if (s.pattern.regex) {
        for (int g = 1; g <= s.pattern.regex->captureCount(); ++g) {
            // A group that took no part in the match gives a null array.
            if (g > s.match.lastCapturedIndex() || s.match.capturedStart(g) < 0) {
                out.captures.append(QByteArray());
                continue;
            }
            // An empty capture is an empty array, not a null one.
            QByteArray bytes = s.match.captured(g).toLatin1();
            out.captures.append(bytes.isNull() ? QByteArray("") : bytes);
        }
    }
    // The match and everything before it leave both copies, and the reset searches scan the rest
    // from 0.
    m_bytes.remove(0, s.end);
    m_text.remove(0, s.end);
    for (Search &other : m_searches) {
        other.scanFrom = 0;
        other.state = State::None;
    }
    return out;
}
