#pragma once

#include "display/linecounter.h"
#include "display/linetimes.h"
#include "display/panestyles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <limits>
#include <optional>

// The text of one pane: 8-bit characters, one per byte, CR and LF counted as
// characters. The program's operations change it through the calls below;
// the pane widget shows it and makes the user's own edits through it.
//
// Positions are also kept on an absolute scale that only grows: front() is
// where text()[0] stands on it. The widget keeps its caret, selection and
// screen layout on that scale, so a cut at the start or an append at the end
// leaves them standing.
class PaneText : public QObject
{
    Q_OBJECT
public:
    explicit PaneText(QObject *parent = nullptr);

    const QByteArray &text() const { return m_text; }

    // The colours of the text and when it came from the line. They follow
    // every change made through the calls below; text set anew has none.
    PaneStyles &styles() { return m_styles; }
    const PaneStyles &styles() const { return m_styles; }
    LineTimes &times() { return m_times; }
    const LineTimes &times() const { return m_times; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The line count of the text as it stands with the given wrap width; see
    // LineCounter.
    qint64 lineCount(int wrapWidth) const;
    // The line count that levelling the panes goes by: the lines cut from
    // the start still count, and so do the empty lines counted instead of
    // written (countAsCut). Starts afresh when the text is set anew.
    qint64 levelLineCount(int wrapWidth) const;

    // Whether the text reads as UTF-8: a character of several bytes takes
    // its own one or two columns, and the calls below that drop characters
    // drop whole ones. The text itself stays as it is; a switch reads it
    // afresh. Off, one character per byte.
    void setUtf8(bool on);
    bool utf8() const { return m_utf8; }

    void append(QByteArrayView bytes);   // also moves the caret to the end
    void setText(const QByteArray &text);
    void clear() { setText(QByteArray()); }
    void removeLast();                   // drops the last character, if any
    // Drops the first count bytes, with UTF-8 up to the end of the character
    // the cut falls inside of; returns the bytes dropped.
    qsizetype cutFront(qsizetype count);
    void moveCaretToEnd();

    // An edit the user made: count characters at pos replaced by inserted.
    void applyUserEdit(qsizetype pos, qsizetype count, QByteArrayView inserted);
    // A key being typed has gone out on the line at clock time us: what the
    // user's edits insert is stamped with it, as sent text is, until the
    // pane is done with the key and sets none.
    void setTypedTime(std::optional<qint64> us) { m_typedUs = us; }

    // Lines that levelLineCount() counts although the pane no longer holds
    // them: the lines cut whole from its start (as last counted), and empty
    // lines counted instead of written.
    qint64 linesCut() const { return m_levelCounter.dropped() + m_linesCounted; }
    void countAsCut(qint64 lines) { m_linesCounted += lines; }

    // What changed since the widget last caught up, besides cuts at the start
    // and appends at the end.
    static constexpr qint64 unchanged = std::numeric_limits<qint64>::max();
    struct Changes {
        qint64 dirtyFrom = unchanged;   // lowest absolute position changed otherwise
        bool reset = false;             // the text was replaced as a whole
        bool caretToEnd = false;
    };
    qint64 front() const { return m_front; }
    qint64 end() const { return m_front + m_text.size(); }
    const Changes &changes() const { return m_changes; }
    Changes takeChanges();

signals:
    // Emitted after every change made through the calls above.
    void changed();

private:
    void markDirty(qint64 absolutePos);
    void follow();

    QByteArray m_text;
    qint64 m_front = 0;
    qint64 m_linesCounted = 0;
    bool m_utf8 = false;
    std::optional<qint64> m_typedUs;
    Changes m_changes;
    PaneStyles m_styles;
    LineTimes m_times;
    mutable LineCounter m_counter;
    mutable LineCounter m_levelCounter;   // goes on across cuts at the start
};
