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
class LineCounter
{
public:
    // The line count of text with wrap width w. text must be the counted text
    // as it stands, changed since the last call only as told through
    // textChangedFrom() or reset().
    qint64 count(QByteArrayView text, int wrapWidth);

    // The text was changed at position pos (0-based) or later: characters
    // inserted, removed or replaced there.
    void textChangedFrom(qsizetype pos);

    // The text was replaced as a whole.
    void reset();

private:
    struct Checkpoint {
        qsizetype start;   // a settled line start
        qint64 count;      // the count before that line
    };

    int m_width = 0;
    qint64 m_count = 1;         // 1 + the lines whose extent is settled
    qsizetype m_next = 0;       // start of the first unsettled line; may lie past the end
    std::vector<Checkpoint> m_checkpoints;
};
