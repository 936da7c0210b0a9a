#pragma once

#include "display/textstyle.h"

#include <QByteArray>
#include <QByteArrayView>

// Reads the escape sequences in received bytes, so the pane shows the text
// without them. Bytes may arrive in any pieces: a sequence cut between two
// reads waits for the rest and is read whole.
//
// - SGR (ESC [ ... m) changes the style of the text after it: bold (1, 22),
//   underline (4, 4:0, 24), the 8 colours (30-37, 40-47) and their bright
//   forms (90-97, 100-107), 256 colours (38;5;n, 38:5:n), 24-bit colours
//   (38;2;r;g;b, 38:2::r:g:b, 38:2:r:g:b), the same with 48 for the
//   background, the pane's own colours (39, 49), and reset (0 or nothing).
//   Other attributes are read and have no effect.
// - Every other CSI (cursor moves, erasing, bracketed paste, modes), every
//   OSC (ended by BEL or ST), DCS, SOS, PM and APC string (ended by ST) and
//   every two-character sequence (ESC 7, ESC =, ESC ( B, ...) is dropped.
// - An ESC is dropped only with a sequence that is whole: an ESC followed by
//   a byte that starts none (a control character, a byte of 0x80 or more),
//   or a sequence broken off by a byte that cannot go on with it, shows as
//   the bytes received; so does a string that has not ended within
//   maxSequence bytes, so a stray ESC ] on a noisy line cannot hide the text
//   after it.
//
// The panes show a record of the line, not a screen: no sequence moves,
// erases or changes anything but the colours of the text.
class AnsiReader
{
public:
    // A sequence still unfinished after this many bytes is not one.
    static constexpr qsizetype maxSequence = 4096;

    // Appends what bytes show to *shown, each stretch with its style.
    void read(QByteArrayView bytes, StyledText &shown);
    StyledText read(QByteArrayView bytes);

    // The received text ends here (the display switches to HEX, the port
    // closes): a lone ESC still waiting shows; an unfinished sequence is
    // dropped. The style stays.
    void finish(StyledText &shown);

    // Takes the bytes of the unfinished sequence back, as received, for
    // reading them another way; the style stays.
    QByteArray takePending();

    // The style the next text shows in.
    TextStyle style() const { return m_style; }
    // Bytes of an unfinished sequence, held until it ends.
    qsizetype pending() const { return m_pending.size(); }

    // Forgets the style and any unfinished sequence.
    void reset();

private:
    enum class State { Ground, Escape, EscIntermediate, Csi, CsiIntermediate, CsiIgnore, String, StringEsc };

    class Writer;

    // Reads one byte of a sequence under way; false when the byte does not
    // go on with it and is to be read afresh from the ground state.
    bool step(unsigned char byte, Writer &out);
    void begin(State state, unsigned char byte);
    void drop();
    void showPending(Writer &out);
    // Applies an SGR with these parameters (what stands between "ESC [" and
    // "m").
    void applySgr(QByteArrayView parameters);

    State m_state = State::Ground;
    bool m_osc = false;          // the string under way is an OSC, which BEL also ends
    // The bytes of the sequence under way, held in place: a sequence is
    // read without allocating.
    struct Pending
    {
        char bytes[maxSequence + 1];
        qsizetype length = 0;
        qsizetype size() const { return length; }
        const char *constData() const { return bytes; }
        void append(char c) { bytes[length++] = c; }
        void append(const char *data, qsizetype n);
        void chop(qsizetype n) { length -= n; }
        void clear() { length = 0; }
        QByteArrayView view() const { return QByteArrayView(bytes, length); }
    };
    Pending m_pending;
    TextStyle m_style;
};
