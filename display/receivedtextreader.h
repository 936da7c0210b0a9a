#pragma once

#include "display/ansireader.h"
#include "display/textstyle.h"
#include "display/utf8decoder.h"

#include <QByteArray>
#include <QByteArrayView>

// What received bytes show as in the right pane under the view options. In
// HEX mode every byte shows as it came. Otherwise, with ANSI Colours on,
// escape sequences are read into styles; with UTF-8 on, a character cut at
// the end of a read waits for its last bytes. Each read gives the text to
// append to the pane, one character per byte, with its styles. Neither the
// log nor the session record takes this: the record keeps the bytes as
// received, the log the block after the line-feed options.
//
// Chunking does not matter: the bytes of a stream read in any pieces give the
// same text and styles as read at once.
class ReceivedTextReader
{
public:
    struct Options
    {
        bool hex = false;
        bool ansiColours = false;
        bool utf8 = false;
        bool operator==(const Options &) const = default;
    };

    // Bytes held back under the old options (an unfinished sequence, the
    // start of a character) are read again under the new ones with the next
    // read, so none is lost: after a switch to HEX they show as the bytes
    // they are.
    void setOptions(const Options &options);
    const Options &options() const { return m_options; }

    StyledText read(QByteArrayView bytes);

    // The stream ends here (the port closes): what is held back shows now,
    // as far as it is text (a lone ESC, the start of a character); the bytes
    // of an unfinished sequence are dropped.
    StyledText finish();

    // Bytes received and not yet shown.
    qsizetype held() const;

    // A fresh stream: the style and anything held are forgotten.
    void reset();

private:
    Options m_options;
    AnsiReader m_ansi;
    Utf8Decoder m_utf8;
    QByteArray m_carried;   // bytes held under earlier options, read first
};
