#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>

// One alternative a script waits for: plain bytes, or a regular expression
// read over the bytes as Latin-1 (one character per byte).
struct ExpectPattern
{
    QByteArray text;
    std::optional<QRegularExpression> regex;

    static ExpectPattern plain(const QByteArray &bytes) { return {bytes, std::nullopt}; }
    static ExpectPattern regular(const QRegularExpression &re) { return {{}, re}; }
};

// What an expect found: which alternative (0-based), the bytes before it,
// the bytes it matched and, for a regular expression, its captures (a group
// that took no part is a null array).
struct ExpectMatch
{
    int index = -1;
    QByteArray before;
    QByteArray text;
    QList<QByteArray> captures;
};

// The bytes received that no expect has taken yet, and the search for the
// alternatives of the expect under way.
//
// A match does not depend on how the stream was cut into reads: the earliest
// match in the stream wins (by where it starts; at the same start, the
// alternative listed first), and it is taken only once no alternative can
// still turn out to match before it or instead of it. Plain bytes match where
// they first occur. A regular expression matches once its match can no
// longer grow with more bytes (hard partial matching says so); when the wait
// ends without that, finish() takes the complete match it has, if any.
//
// A match takes the bytes before it and its own bytes out of the stream.
class ExpectMatcher
{
public:
    // The most bytes kept waiting; beyond it the oldest go.
    static constexpr qsizetype keepBytes = 1 << 20;

    void append(QByteArrayView bytes);

    // Starts a new search for these alternatives over the bytes waiting.
    void setPatterns(const QList<ExpectPattern> &patterns);
    void clearPatterns() { setPatterns({}); }

    // A match that no later byte can change, taken out of the stream.
    std::optional<ExpectMatch> take();
    // At the end of the wait: the earliest complete match, even one that
    // could have grown.
    std::optional<ExpectMatch> finish();

    // The bytes waiting, and taking them all out.
    const QByteArray &pending() const { return m_bytes; }
    QByteArray discard();

private:
    enum class State { None, Partial, Complete };
    struct Search
    {
        ExpectPattern pattern;
        qsizetype scanFrom = 0;   // no match can start before this offset
        State state = State::None;
        qsizetype start = 0;      // Partial: where it starts; Complete: the match
        qsizetype end = 0;
        QRegularExpressionMatch match;
    };

    void scan(Search &s, bool final);
    // The alternative whose complete match starts first; -1 when none is complete.
    int earliestComplete() const;
    ExpectMatch takeOut(const Search &s, int index);
    void dropOldest(qsizetype count);

    QByteArray m_bytes;
    QString m_text;   // the same bytes as Latin-1, for the regular expressions
    QList<Search> m_searches;
};
