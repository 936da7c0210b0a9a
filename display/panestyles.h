#pragma once

#include "display/positionruns.h"
#include "display/textstyle.h"

#include <QByteArrayView>
#include <QList>

// The colours of a pane's text, on the pane's absolute position scale
// (PaneText::front()), so the pane's caret, layout and colours all stand on
// the same positions. Text appended without styles (the empty lines that
// level the panes, HEX tokens, typed keys) shows in the pane's own colours.
//
// The colours follow the text: a cut at the start drops the colours of what
// was cut, a shortened end those of what went, an edit moves what follows
// it; a switch to HEX gives each token the style of its character, and back
// to ASCII each character the style of its token. Bounded by the text: never
// more changes of style than characters.
class PaneStyles
{
public:
    // Text with these runs (offsets into it) was appended at absolute
    // position at.
    void append(qint64 at, const QList<StyleRun> &runs);
    void append(qint64 at, const StyledText &text) { append(at, text.runs); }

    // The pane's text now stands on [front, end).
    void follow(qint64 front, qint64 end) { m_runs.follow(front, end); }
    // The user replaced removed characters at pos by inserted ones, which
    // show in the pane's own colours.
    void edit(qint64 pos, qint64 removed, qint64 inserted) { m_runs.edit(pos, removed, inserted, TextStyle()); }
    // The whole text was converted to HEX tokens (oldFront was its start,
    // newFront is the tokens' start), or read back from them.
    void toHexForm(qint64 oldFront, qint64 newFront) { m_runs.toHexForm(oldFront, newFront); }
    void fromHexForm(QByteArrayView hexText, qint64 oldFront, qint64 newFront)
    {
        m_runs.fromHexForm(hexText, oldFront, newFront);
    }

    TextStyle styleAt(qint64 pos) const { return m_runs.valueAt(pos); }
    // The stretches of [from, to) in order, offsets absolute, the pane's own
    // colours included; what the painter draws a row with.
    QList<StyleRun> runsIn(qint64 from, qint64 to) const;

    // Changes of style kept.
    qsizetype size() const { return m_runs.size(); }
    void clear() { m_runs.clear(); }

private:
    PositionRuns<TextStyle> m_runs;
};
