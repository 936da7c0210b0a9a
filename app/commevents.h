#pragma once

#include <QString>

// The two texts one comm notification produces; at most one is not empty.
struct CommEventMessages
{
    QString event;  // a line event: shown in the status bar only
    QString error;  // an error: status bar, beep and the OK/Cancel box
};

// What a notification code reports. While break and framing messages are
// turned off, a break (1001) and a framing error (1004) report nothing.
CommEventMessages commEventMessages(int code, bool breakFrameMessagesOff);

// The line an error's box and status text gain for count more errors of
// the same code that came while its box was open: "and 1 more framing
// error", "and 299 more framing errors".
QString commErrorMoreText(int code, int count);

// The connect time panel's text: a blank, then hh:mm:ss of the elapsed whole
// seconds, hours 00 to 23 (whole days are not shown).
QString formatConnectTime(qint64 elapsedSeconds);
