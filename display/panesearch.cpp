#include "display/panesearch.h"

#include "display/hextokens.h"
#include "display/panecharacters.h"
#include "display/utf8text.h"

#include <QRegularExpression>

#include <array>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

using Hit = PaneSearch::Hit;
using OnHit = std::function<bool(const Hit &)>;

// Finds the hits of one query in a stretch of text. Positions are absolute:
// text[0] stands at front.
class PaneSearch::Matcher
{
public:
    virtual ~Matcher() = default;

    // Calls onHit for each hit that starts in [from, limit), left to right
    // and not overlapping, reading the text no further than windowEnd; stops
    // when onHit returns false.
    virtual void scan(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 windowEnd,
                      const OnHit &onHit) const = 0;
    // The most characters a hit can take.
    virtual qint64 reach() const = 0;
    // How far before the end of the text a hit that was not yet whole may
    // start: it is whole once more text comes.
    virtual qint64 tailReach() const { return reach() - 1; }
};

namespace {

constexpr qint64 regexReach = 64 * 1024;
// Characters before a stretch that a regular expression sees (for "^" and
// look-behind).
constexpr qint64 regexContext = 256;
// Line breaks allowed between the tokens of a byte search.
constexpr qint64 tokenGapReach = 4096;

const char *dataAt(QByteArrayView text, qint64 front, qint64 pos)
{
    return text.data() + (pos - front);
}

// The pattern as the bytes the pane holds; nothing when a character of it
// has no byte in the pane's character set. A line break is CR LF.
std::optional<QByteArray> textBytes(QStringView pattern, bool utf8)
{
    QByteArray out;
    if (utf8) {
        QString p = pattern.toString();
        p.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return Utf8::encode(p);
    }
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\n')) {
            out.append("\r\n");
            continue;
        }
        const int b = PaneCharacters::byteOf(c);
        if (b < 0)
            return std::nullopt;
        out.append(char(b));
    }
    return out;
}

// "0D 0A", "0d0a", "<0D><0A>", "0D,0A": pairs of hex digits.
std::optional<QByteArray> byteList(QStringView pattern)
{
    QByteArray out;
    QByteArray digits;
    const auto flush = [&]() {
        if (digits.size() % 2 != 0)
            return false;
        for (qsizetype i = 0; i < digits.size(); i += 2)
            out.append(char(16 * hexDigitValue(digits[i]) + hexDigitValue(digits[i + 1])));
        digits.clear();
        return true;
    };
    for (const QChar c : pattern) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')) {
            digits.append(char(u));
        } else if (c.isSpace() || u == ',' || u == '<' || u == '>') {
            if (!flush())
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!flush() || out.isEmpty())
        return std::nullopt;
    return out;
}

// Case folding on the pane's characters: each byte to the byte of its
// lower-case form, as the pane shows them (Windows-1252 in 0x80-0x9F).
const std::array<unsigned char, 256> &foldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const int lower = b < 0x20 ? b : PaneCharacters::byteOf(PaneCharacters::glyphOf(uchar(b)).toLower());
            t[b] = uchar(lower < 0 ? b : lower);
        }
        return t;
    }();
    return table;
}

// Case folding of ASCII letters alone, for UTF-8 text: every other byte is
// part of a character of its own.
const std::array<unsigned char, 256> &asciiFoldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = uchar(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
        return t;
    }();
    return table;
}

// The other case of a byte, or the byte itself. With UTF-8 only ASCII
// letters have one byte in both cases.
unsigned char otherCase(unsigned char b, bool utf8)
{
    if (utf8 && b >= 0x80)
        return b;
    const unsigned char lower = foldTable()[b];
    if (lower != b)
        return lower;
    for (int c = 0; c < 256; ++c) {
        if (c != b && foldTable()[c] == b && (!utf8 || c < 0x80))
            return uchar(c);
    }
    return b;
}

class LiteralMatcher : public PaneSearch::Matcher
{
public:
    explicit LiteralMatcher(QByteArray needle) : m_needle(std::move(needle)) {}

    void scan(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 windowEnd,
              const OnHit &onHit) const override
    {
        const qint64 n = m_needle.size();
        for (qint64 pos = from; pos < limit && windowEnd - pos >= n;) {
            const void *found = memmem(dataAt(text, front, pos), size_t(windowEnd - pos), m_needle.constData(), size_t(n));
            if (!found)
                return;
            const qint64 at = front + (static_cast<const char *>(found) - text.data());
            if (at >= limit || !onHit({at, n}))
                return;
            pos = at + n;
        }
    }
    qint64 reach() const override { return m_needle.size(); }

private:
    QByteArray m_needle;
};

class FoldedMatcher : public PaneSearch::Matcher
{
public:
    FoldedMatcher(const QByteArray &needle, const std::array<unsigned char, 256> &fold) : m_fold(fold)
    {
        for (const char c : needle)
            m_needle.append(char(m_fold[uchar(c)]));
    }

    void scan(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 windowEnd,
              const OnHit &onHit) const override
    {
        const auto &fold = m_fold;
        const auto *s = reinterpret_cast<const unsigned char *>(text.data());
        const auto *needle = reinterpret_cast<const unsigned char *>(m_needle.constData());
        const qint64 n = m_needle.size();
        const qint64 last = std::min(limit, windowEnd - n + 1);
        const unsigned char first = needle[0];
        for (qint64 i = from - front; i < last - front;) {
            if (fold[s[i]] != first) {
                ++i;
                continue;
            }
            qint64 k = 1;
            while (k < n && fold[s[i + k]] == needle[k])
                ++k;
            if (k < n) {
                ++i;
                continue;
            }
            if (!onHit({front + i, n}))
                return;
            i += n;
        }
    }
    qint64 reach() const override { return m_needle.size(); }

private:
    const std::array<unsigned char, 256> &m_fold;
    QByteArray m_needle;
};

// Bytes as the HEX tokens that show them, with line breaks allowed between
// the tokens; each byte may stand for either of two values (both cases).
class TokenMatcher : public PaneSearch::Matcher
{
public:
    explicit TokenMatcher(std::vector<std::array<int, 2>> bytes) : m_bytes(std::move(bytes)) {}

    void scan(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 windowEnd,
              const OnHit &onHit) const override
    {
        const char *s = text.data();
        const qint64 we = windowEnd - front;
        for (qint64 i = from - front; i < limit - front;) {
            const void *lt = std::memchr(s + i, '<', size_t(limit - front - i));
            if (!lt)
                return;
            i = static_cast<const char *>(lt) - s;
            const qint64 end = matchAt(s, i, we);
            if (end < 0) {
                ++i;
                continue;
            }
            if (!onHit({front + i, end - i}))
                return;
            i = end;
        }
    }
    qint64 reach() const override { return 4 * qint64(m_bytes.size()) + tokenGapReach; }
    qint64 tailReach() const override { return 4 * qint64(m_bytes.size()) - 1; }

private:
    // The byte a token at i shows, or -1.
    static int tokenAt(const char *s, qint64 i, qint64 end)
    {
        const auto isDigit = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        };
        if (i + 4 > end || s[i] != '<' || !isDigit(s[i + 1]) || !isDigit(s[i + 2]) || s[i + 3] != '>')
            return -1;
        return 16 * hexDigitValue(s[i + 1]) + hexDigitValue(s[i + 2]);
    }

    // The end of a hit that starts at i, or -1.
    qint64 matchAt(const char *s, qint64 i, qint64 end) const
    {
        qint64 j = i;
        for (std::size_t k = 0; k < m_bytes.size(); ++k) {
            if (k > 0) {
                while (j < end && (s[j] == '\r' || s[j] == '\n'))
                    ++j;
            }
            const int v = tokenAt(s, j, end);
            if (v < 0 || (v != m_bytes[k][0] && v != m_bytes[k][1]))
                return -1;
            j += 4;
        }
        return j;
    }

    std::vector<std::array<int, 2>> m_bytes;
};

class RegexMatcher : public PaneSearch::Matcher
{
public:
    RegexMatcher(QRegularExpression re, bool utf8) : m_re(std::move(re)), m_utf8(utf8) {}

    void scan(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 windowEnd,
              const OnHit &onHit) const override
    {
        qint64 start = std::max(front, from - regexContext);
        if (m_utf8)
            start = front + Utf8::boundaryAtOrAfter(text, start - front);
        const QByteArrayView window = text.sliced(start - front, windowEnd - start);
        const bool cutOff = windowEnd < front + text.size();
        // The subject, and where each of its characters stands in window.
        QString subject;
        std::vector<qint32> at;
        if (m_utf8) {
            subject.reserve(window.size());
            at.reserve(size_t(window.size()) + 1);
            for (qsizetype p = 0; p < window.size();) {
                const Utf8::Char c = Utf8::decodeAt(window, p);
                const char32_t u = c.valid ? c.value : char32_t(0xFFFD);
                if (u > 0xFFFF) {
                    subject.append(QChar::highSurrogate(u));
                    subject.append(QChar::lowSurrogate(u));
                    at.push_back(qint32(p));
                    at.push_back(qint32(p));
                } else {
                    subject.append(QChar(char16_t(u)));
                    at.push_back(qint32(p));
                }
                p += c.length;
            }
            at.push_back(qint32(window.size()));
        } else {
            static const std::array<char16_t, 256> chars = [] {
                std::array<char16_t, 256> t{};
                for (int b = 0; b < 256; ++b)
                    t[b] = b < 0x20 || b == 0x7F ? char16_t(b) : PaneCharacters::glyphOf(uchar(b)).unicode();
                return t;
            }();
            subject.resize(window.size());
            QChar *out = subject.data();
            for (qsizetype p = 0; p < window.size(); ++p)
                out[p] = QChar(chars[uchar(window[p])]);
        }
        const auto posOf = [&](qsizetype index) { return start + (m_utf8 ? at[size_t(index)] : index); };
        qsizetype offset = from - start;
        if (m_utf8)
            offset = std::lower_bound(at.begin(), at.end(), qint32(from - start)) - at.begin();
        while (offset <= subject.size()) {
            // The subject is valid UTF-16 as made above; checking it again
            // at every match would read the whole window each time.
            const QRegularExpressionMatch m = m_re.match(subject, offset, QRegularExpression::NormalMatch,
                                                         QRegularExpression::DontCheckSubjectStringMatchOption);
            if (!m.hasMatch())
                return;
            const qsizetype s = m.capturedStart();
            const qsizetype e = m.capturedEnd();
            const qint64 hitStart = posOf(s);
            if (hitStart >= limit)
                return;
            if (e == s) {
                // An empty match shows nothing: look on after it.
                offset = s + 1;
                continue;
            }
            const qint64 hitEnd = posOf(e);
            // A hit that runs to the end of a window that is not the end of
            // the text may be longer than the window shows.
            if (cutOff && hitEnd >= windowEnd)
                return;
            if (!onHit({hitStart, hitEnd - hitStart}))
                return;
            offset = e;
        }
    }
    qint64 reach() const override { return regexReach; }
    qint64 tailReach() const override { return 0; }

private:
    QRegularExpression m_re;
    bool m_utf8;
};

// A matcher that finds nothing: a pattern with characters the pane cannot
// hold.
class NothingMatcher : public PaneSearch::Matcher
{
public:
    void scan(QByteArrayView, qint64, qint64, qint64, qint64, const OnHit &) const override {}
    qint64 reach() const override { return 1; }
};

// The prefix that makes "^" and "$" stand at CR LF line ends as at LF.
const QString lineEnds = QStringLiteral("(*ANYCRLF)");

std::unique_ptr<PaneSearch::Matcher> regexMatcher(const QString &pattern, bool caseSensitive, bool utf8, QString *error)
{
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(lineEnds + pattern, options);
    if (!re.isValid()) {
        *error = QStringLiteral("The regular expression is not valid: %1 (at character %2).")
                     .arg(re.errorString())
                     .arg(std::max<qsizetype>(0, re.patternErrorOffset() - lineEnds.size()) + 1);
        return nullptr;
    }
    re.optimize();
    return std::make_unique<RegexMatcher>(std::move(re), utf8);
}

} // namespace

PaneSearch::PaneSearch() = default;
PaneSearch::~PaneSearch() = default;

Result PaneSearch::setQuery(const Query &query, TextForm form)
{
    m_matcher.reset();
    m_phase = Phase::Idle;
    m_status = Status();
    if (query.pattern.isEmpty())
        return Result::failure(QStringLiteral("There is nothing to find."));

    switch (query.kind) {
    case Kind::RegularExpression: {
        QString error;
        m_matcher = regexMatcher(query.pattern, query.caseSensitive, form.utf8 && !form.hex, &error);
        return m_matcher ? Result::success() : Result::failure(error);
    }
    case Kind::Bytes: {
        const std::optional<QByteArray> bytes = byteList(query.pattern);
        if (!bytes)
            return Result::failure(QStringLiteral("Bytes are pairs of hex digits, such as 0D 0A."));
        if (form.hex) {
            std::vector<std::array<int, 2>> alternatives;
            for (const char b : *bytes)
                alternatives.push_back({uchar(b), uchar(b)});
            m_matcher = std::make_unique<TokenMatcher>(std::move(alternatives));
        } else {
            m_matcher = std::make_unique<LiteralMatcher>(*bytes);
        }
        return Result::success();
    }
    case Kind::Text:
        break;
    }

    const std::optional<QByteArray> bytes = textBytes(query.pattern, form.utf8);
    if (!bytes) {
        m_matcher = std::make_unique<NothingMatcher>();
    } else if (form.hex) {
        std::vector<std::array<int, 2>> alternatives;
        for (const char b : *bytes)
            alternatives.push_back({uchar(b), query.caseSensitive ? uchar(b) : otherCase(uchar(b), form.utf8)});
        m_matcher = std::make_unique<TokenMatcher>(std::move(alternatives));
    } else if (query.caseSensitive) {
        m_matcher = std::make_unique<LiteralMatcher>(*bytes);
    } else if (!form.utf8) {
        m_matcher = std::make_unique<FoldedMatcher>(*bytes, foldTable());
    } else if (std::all_of(bytes->begin(), bytes->end(), [](char c) { return uchar(c) < 0x80; })) {
        m_matcher = std::make_unique<FoldedMatcher>(*bytes, asciiFoldTable());
    } else {
        // Cases beyond ASCII differ in their UTF-8 bytes: the expression
        // engine folds them.
        QString pattern = query.pattern;
        pattern.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QString error;
        m_matcher = regexMatcher(QRegularExpression::escape(pattern), false, true, &error);
        if (!m_matcher)
            return Result::failure(error);
    }
    return Result::success();
}

QList<Hit> PaneSearch::hitsIn(QByteArrayView text, qint64 front, qint64 from, qint64 to) const
{
    QList<Hit> hits;
    if (!m_matcher)
        return hits;
    const qint64 end = front + text.size();
    from = std::clamp(from, front, end);
    to = std::clamp(to, from, end);
    const qint64 start = std::max(front, from - m_matcher->reach());
    m_matcher->scan(text, front, start, to, std::min(end, to + m_matcher->reach()), [&](const Hit &hit) {
        if (hit.end() > from)
            hits.append(hit);
        return true;
    });
    return hits;
}

void PaneSearch::start(qint64 from, Direction direction)
{
    m_status = Status();
    m_counted.clear();
    m_hits = 0;
    m_from = from;
    m_cursor = from;
    m_phase = direction == Direction::Forward ? Phase::Forward : Phase::Backward;
    m_status.running = m_matcher != nullptr;
    if (!m_matcher)
        m_phase = Phase::Idle;
}

const PaneSearch::Status &PaneSearch::run(QByteArrayView text, qint64 front, qint64 budget)
{
    if (!m_matcher || m_phase == Phase::Idle)
        return m_status;
    const qint64 end = front + text.size();
    followCut(text, front);
    qint64 spent = 0;
    while (spent < budget) {
        if (m_phase == Phase::Done) {
            if (end <= m_countedEnd)
                break;
            // Text has come since: count it too, from where a hit that was
            // not yet whole may start.
            m_phase = Phase::Counting;
        }
        if (m_phase == Phase::Counting)
            countStep(text, front, end);
        else
            findStep(text, front, end);
        spent += chunk;
    }
    m_status.running = m_phase != Phase::Done;
    const qint64 length = std::max<qint64>(1, end - front);
    switch (m_phase) {
    case Phase::Forward:
        m_status.progress = double(std::max(m_cursor, front) - std::min(m_from, end)) / length;
        break;
    case Phase::ForwardWrapped:
    case Phase::Counting:
        m_status.progress = double(std::max(m_cursor, front) - front) / length;
        break;
    case Phase::Backward:
        m_status.progress = double(std::min(m_from, end) - std::max(m_cursor, front)) / length;
        break;
    case Phase::BackwardWrapped:
        m_status.progress = double(end - std::min(m_cursor, end)) / length;
        break;
    case Phase::Idle:
    case Phase::Done:
        m_status.progress = 1;
        break;
    }
    m_status.progress = std::clamp(m_status.progress, 0.0, 1.0);
    return m_status;
}

bool PaneSearch::findStep(QByteArrayView text, qint64 front, qint64 end)
{
    const qint64 reach = m_matcher->reach();
    if (m_phase == Phase::Forward || m_phase == Phase::ForwardWrapped) {
        const qint64 from = std::max(m_cursor, front);
        const qint64 bound = m_phase == Phase::Forward ? end : std::min(m_from, end);
        if (from >= bound) {
            if (m_phase == Phase::Forward) {
                m_phase = Phase::ForwardWrapped;
                m_cursor = front;
            } else {
                found(Hit{-1, 0});
            }
            return false;
        }
        const qint64 limit = std::min(from + chunk, bound);
        std::optional<Hit> first;
        m_matcher->scan(text, front, from, limit, std::min(end, limit + reach), [&](const Hit &hit) {
            first = hit;
            return false;
        });
        m_cursor = limit;
        if (first)
            found(*first);
        return first.has_value();
    }
    // Backward: the last hit that starts before the cursor.
    const qint64 to = std::min(m_cursor, end);
    const qint64 bound = m_phase == Phase::Backward ? front : std::max(m_from, front);
    if (to <= bound) {
        if (m_phase == Phase::Backward) {
            m_phase = Phase::BackwardWrapped;
            m_cursor = end;
        } else {
            found(Hit{-1, 0});
        }
        return false;
    }
    const qint64 from = std::max(bound, to - chunk);
    std::optional<Hit> last;
    m_matcher->scan(text, front, from, to, std::min(end, to + reach), [&](const Hit &hit) {
        last = hit;
        return true;
    });
    m_cursor = from;
    if (last)
        found(*last);
    return last.has_value();
}

void PaneSearch::found(const Hit &hit)
{
    m_status.searched = true;
    if (hit.start >= 0) {
        m_status.hit = hit;
        m_status.wrapped = m_phase == Phase::ForwardWrapped || m_phase == Phase::BackwardWrapped;
    }
    m_phase = Phase::Counting;
    m_cursor = std::numeric_limits<qint64>::min();
    m_counted.clear();
    m_hits = 0;
}

qint64 PaneSearch::countIn(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 *lastEnd) const
{
    const qint64 end = front + text.size();
    qint64 n = 0;
    m_matcher->scan(text, front, from, limit, std::min(end, limit + m_matcher->reach()), [&](const Hit &hit) {
        ++n;
        *lastEnd = hit.end();
        return true;
    });
    return n;
}

void PaneSearch::countStep(QByteArrayView text, qint64 front, qint64 end)
{
    const qint64 from = std::max(m_cursor, front);
    if (from >= end) {
        m_cursor = from;
        m_countedEnd = end;
        m_phase = Phase::Done;
        finishCount();
        return;
    }
    qint64 limit = std::min(from + chunk, end);
    // A stretch ends where the hit found starts, so the hits before it are
    // counted apart.
    const std::optional<Hit> &hit = m_status.hit;
    if (hit && from < hit->start && hit->start < limit)
        limit = hit->start;
    qint64 lastEnd = from;
    const qint64 n = countIn(text, front, from, limit, &lastEnd);
    m_cursor = std::max(limit, lastEnd);
    if (hit && limit <= hit->start && m_cursor > hit->start)
        m_cursor = hit->start;
    const bool atEnd = limit >= end;
    if (atEnd) {
        // A hit not yet whole may start in the last characters: they are
        // looked at again once more text comes.
        m_cursor = std::max({from, lastEnd, end - m_matcher->tailReach()});
    }
    m_counted.push_back({from, atEnd ? m_cursor : limit, n});
    m_hits += n;
    if (atEnd) {
        m_countedEnd = end;
        m_phase = Phase::Done;
        finishCount();
    }
}

void PaneSearch::finishCount()
{
    m_status.total = m_hits;
    m_status.index = 0;
    const std::optional<Hit> &hit = m_status.hit;
    if (!hit || m_counted.empty() || hit->start < m_counted.front().start)
        return;
    qint64 before = 0;
    for (const Counted &c : m_counted) {
        if (c.end > hit->start)
            break;
        before += c.hits;
    }
    m_status.index = std::min(before + 1, m_hits);
}

void PaneSearch::followCut(QByteArrayView text, qint64 front)
{
    bool changed = false;
    while (!m_counted.empty() && m_counted.front().end <= front) {
        m_hits -= m_counted.front().hits;
        m_counted.pop_front();
        changed = true;
    }
    if (!m_counted.empty() && m_counted.front().start < front) {
        // The stretch cut in its middle is counted again from the front.
        Counted &c = m_counted.front();
        m_hits -= c.hits;
        qint64 lastEnd = front;
        c.start = front;
        c.hits = countIn(text, front, front, c.end, &lastEnd);
        m_hits += c.hits;
        changed = true;
    }
    if (m_status.hit && m_status.hit->start < front) {
        // The hit itself was cut away.
        m_status.hit.reset();
        changed = true;
    }
    if (changed && m_phase == Phase::Done)
        finishCount();
}
