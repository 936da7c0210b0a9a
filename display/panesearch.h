#pragma once

#include "base/result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

// Finds text in a pane: forward or back from a position, wrapping round
// once; every hit in a stretch (what is in view, to highlight); and where a
// hit stands among all of them ("n of m").
//
// What is looked for:
// - Text: the characters as the pane shows them, optionally case-sensitive;
//   a line break in the pattern finds a CR LF, so a hit can run across a
//   line break. With UTF-8 the pattern is looked for as UTF-8; in HEX mode
//   the text's bytes are looked for as the tokens that show them.
// - A regular expression (QRegularExpression), on the text as the pane shows
//   it, one character per byte (or per UTF-8 character with UTF-8 on): CR
//   and LF are themselves, so "\r\n" or "\R" finds a line end, and "^" and
//   "$" stand at line starts and ends. A hit of more than 64 KiB may be
//   missed.
// - Bytes ("0D 0A", "0d0a", "<0D><0A>"): in HEX mode the tokens of those
//   bytes, with line breaks between them allowed (the empty lines of
//   levelling, the rows of HEX frames); in ASCII mode the bytes themselves.
//
// Searching a long pane goes in steps: run() does about a given number of
// characters' work and returns, so the window stays responsive and can show
// progress. Positions are on the pane's absolute scale (PaneText::front()),
// and every step takes the text as it stands then: text appended meanwhile
// is searched too, and a cut at the start under a search drops what was cut
// from it, hits counted there included.
class PaneSearch
{
public:
    enum class Kind { Text, RegularExpression, Bytes };
    struct Query
    {
        QString pattern;
        Kind kind = Kind::Text;
        bool caseSensitive = false;
    };
    // How the pane holds its text.
    struct TextForm
    {
        bool hex = false;
        bool utf8 = false;
    };
    struct Hit
    {
        qint64 start = 0;
        qint64 length = 0;
        qint64 end() const { return start + length; }
        bool operator==(const Hit &) const = default;
    };
    enum class Direction { Forward, Backward };

    struct Status
    {
        bool running = false;      // there is more to do: call run() again
        bool searched = false;     // the finding is over, with a hit or without
        std::optional<Hit> hit;    // the hit found
        bool wrapped = false;      // it was found after wrapping round the end
        qint64 index = 0;          // where the hit stands among all, from 1; 0 until counted, or when cut away
        qint64 total = -1;         // hits in the pane; -1 until counted
        double progress = 0;       // of the step under way, 0 to 1
    };

    PaneSearch();
    ~PaneSearch();

    // Compiles the query for text of this form; a failure says what is
    // wrong with the pattern.
    Result setQuery(const Query &query, TextForm form);
    bool hasQuery() const { return m_matcher != nullptr; }

    // Every hit that reaches into [from, to), in order, none overlapping the
    // one before; text stands from the absolute position front.
    QList<Hit> hitsIn(QByteArrayView text, qint64 front, qint64 from, qint64 to) const;

    // Starts a search: forward, the first hit that starts at or after from;
    // backward, the last hit that starts before from; then the count.
    void start(qint64 from, Direction direction);
    // Goes on for about budget characters of work over the text as it
    // stands now. Once done, a later call follows cuts and appends.
    const Status &run(QByteArrayView text, qint64 front, qint64 budget);
    const Status &status() const { return m_status; }

    // Characters looked at in one go; a step works on at least this many.
    static constexpr qint64 chunk = 256 * 1024;

    class Matcher;

private:
    enum class Phase { Idle, Forward, ForwardWrapped, Backward, BackwardWrapped, Counting, Done };

    // The hits counted in a stretch of text, by their start.
    struct Counted
    {
        qint64 start;
        qint64 end;
        qint64 hits;
    };

    bool findStep(QByteArrayView text, qint64 front, qint64 end);
    void countStep(QByteArrayView text, qint64 front, qint64 end);
    qint64 countIn(QByteArrayView text, qint64 front, qint64 from, qint64 limit, qint64 *lastEnd) const;
    void followCut(QByteArrayView text, qint64 front);
    void found(const Hit &hit);
    void finishCount();

    std::unique_ptr<Matcher> m_matcher;
    Phase m_phase = Phase::Idle;
    qint64 m_from = 0;
    qint64 m_cursor = 0;
    qint64 m_countedEnd = 0;  // the end of the text when the count was done
    std::deque<Counted> m_counted;
    qint64 m_hits = 0;         // the sum of m_counted
    Status m_status;
};
