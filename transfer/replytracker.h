#pragma once

#include <QtGlobal>
#include <optional>

// Times how fast the equipment answers. The reply to bytes sent is what is
// read after them: its first byte gives the first time, and it ends at the
// last byte before an idle gap of gapUs, or where the next bytes are sent. A
// reply that has not begun within startLimitUs counts as none.
//
// Every send starts a new reply. An entry that waits for one (a command's
// end, a typed Enter) is bound to the reply to the bytes last sent: its
// figures count from the last byte handed to the port, also when some of the
// reply came in before the entry was made (during a command's closing pause).
//
// Every time is a stamp taken when the event happened, so the figures are
// exact however late the calls come that notice a reply has ended.
class ReplyTracker
{
public:
    static constexpr qint64 gapUs = 50000;
    static constexpr qint64 startLimitUs = 10000000;

    struct Reply
    {
        qint64 of = 0;            // the entry it belongs to
        qint64 firstUs = -1;      // from the last byte sent to the first byte read; -1: none
        qint64 endUs = -1;        // to the last byte of the reply; -1: none
    };

    // Bytes sent at atUs: the reply to earlier bytes ends.
    std::optional<Reply> sent(qint64 atUs);
    // Entry n waits for the reply to the bytes last sent. A reply that has
    // already ended by nowUs is returned at once.
    std::optional<Reply> bind(qint64 n, qint64 nowUs);
    // Bytes read at atUs. A reply that ended before them is returned; *partOf
    // gets the entry whose reply these bytes are part of, or 0.
    std::optional<Reply> received(qint64 atUs, qint64 *partOf);
    // The bound reply, once it has ended by nowUs.
    std::optional<Reply> due(qint64 nowUs);
    // Ends the reply as it stands (the recording stops).
    std::optional<Reply> finish();

    // When due() next may have something to say; nothing while no entry waits.
    std::optional<qint64> deadlineUs() const;

private:
    bool open() const { return m_sentUs >= 0; }
    bool endedBy(qint64 atUs) const;
    std::optional<Reply> close();

    qint64 m_sentUs = -1;     // the bytes the reply answers; -1: none awaited
    qint64 m_firstUs = -1;
    qint64 m_lastUs = -1;
    qint64 m_of = 0;          // the bound entry, 0 while none
};
