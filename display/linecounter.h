#pragma once

#include <QByteArrayView>
#include <vector>

// Counts the lines of a pane's text for levelling the panes. From position p
// a line examines up to W characters and ends right after a CR among them;
// one more character after it is passed over unexamined (the LF of a CR LF
// pair). The count is 1 for an empty text and one more for each line.
//
// The counter remembers where the first line whose extent is not yet settled
// begins, so counting again after an append only scans the new end; an edit
// earlier in the text rolls back to a checkpoint before it.
//
// Read as UTF-8 (setUtf8), a character of several bytes is one character
// taking its columns (a wide one two, a combining one none): a line examines
// characters up to W columns, and the one passed over is a whole character.
//
// Characters dropped from the start (dropFront) still count: the lines go on
// as if the text had not lost them, and a cut costs no count afresh.
class LineCounter
{
public:
    // The line count of text with wrap width w, lines dropped from its start
    // included. text must be the counted text as it stands, changed since
    // the last call only as told through textChangedFrom(), dropFront() or
    // reset(). Another width counts the text as it stands afresh.
    qint64 count(QByteArrayView text, int wrapWidth);

    // The text was changed at position pos (0-based) or later: characters
    // inserted, removed or replaced there.
    void textChangedFrom(qsizetype pos);

    // The first n characters of text (the text before they go) are about to
    // be dropped. Does nothing to a counter that has not counted yet.
    void dropFront(QByteArrayView text, qsizetype n);
    // The lines dropped whole since the counter began (counted from the
    // start it began at); the line the last drop fell inside counts as kept.
    qint64 dropped() const { return m_dropped; }

    // The text was replaced as a whole.
    void reset();

    // Reads the text as UTF-8 from now on, or one character per byte: the
    // lines after the first known line start are counted afresh.
    void setUtf8(bool on);

private:
    struct Checkpoint {
        qsizetype start;   // a settled line start
        qint64 count;      // the count before that line
    };

    bool m_utf8 = false;
    int m_width = 0;
    qint64 m_count = 1;         // 1 + the lines whose extent is settled
    qsizetype m_next = 0;       // start of the first unsettled line; may lie past the end
    Checkpoint m_origin{0, 1};  // the first known line start: the text's start until a drop
    std::vector<Checkpoint> m_checkpoints;
    qint64 m_dropped = 0;
};
