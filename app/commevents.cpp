/*
 * Turns the port's numeric notification codes into the texts the window and the script mode show,
 * and formats the connect time panel. commEventMessages fills at most one of event or error for a
 * code, and commErrorMoreText gives the singular or plural tail for the same error codes. A code
 * added to one switch needs its words in the other, or its count line falls back to the unknown
 * wording. formatConnectTime works on whole seconds only.
 */
#include "app/commevents.h"

CommEventMessages commEventMessages(int code, bool breakFrameMessagesOff)
{
    CommEventMessages m;
    switch (code) {
    // Codes 1 and 2 give neither text, so the caller shows nothing for them; LineEvents hands
    // received data to its receiver before ever calling here.
    case 1: // output below the send threshold
    case 2: // received data goes to the receive pipeline
        break;
    case 3: m.event = QStringLiteral("Change in CTS Detected"); break;
    case 4: m.event = QStringLiteral("Change in DSR Detected"); break;
    case 5: m.event = QStringLiteral("Change in CD Detected"); break;
    case 6: m.event = QStringLiteral("The Phone is Ringing"); break;
    case 7: m.event = QStringLiteral("End of File Detected"); break;
    // Break and framing error are the only codes the flag silences; with it on, both texts stay
    // empty and the caller treats the code like the silent ones above.
    case 1001:
        if (!breakFrameMessagesOff)
            m.error = QStringLiteral("Break Received");
        break;
    case 1004:
        if (!breakFrameMessagesOff)
            m.error = QStringLiteral("Framing Error");
        break;
    case 1002: m.error = QStringLiteral("CTS Timeout"); break;
    case 1003: m.error = QStringLiteral("DSR Timeout"); break;
    case 1006: m.error = QStringLiteral("Overrun Error"); break;
    case 1007: m.error = QStringLiteral("Carrier Detect Timeout"); break;
    case 1008: m.error = QStringLiteral("Receive Buffer Overflow"); break;
    case 1009: m.error = QStringLiteral("Parity Error"); break;
    case 1010: m.error = QStringLiteral("Transmit Buffer Full"); break;
    case 1011: m.error = QStringLiteral("Error retrieving DCB"); break;
    // Any other code, 0 and negatives included, becomes an error, so an unexpected code still
    // reaches the status bar, the beep and the box.
    default: m.error = QStringLiteral("Unknown error or event"); break;
    }
    return m;
}

QString commErrorMoreText(int code, int count)
{
    const char *one = "error";
    const char *many = "errors";
    switch (code) {
    case 1001: one = "break"; many = "breaks"; break;
    case 1004: one = "framing error"; many = "framing errors"; break;
    case 1002: one = "CTS timeout"; many = "CTS timeouts"; break;
    case 1003: one = "DSR timeout"; many = "DSR timeouts"; break;
    case 1006: one = "overrun error"; many = "overrun errors"; break;
    case 1007: one = "carrier detect timeout"; many = "carrier detect timeouts"; break;
    case 1008: one = "receive buffer overflow"; many = "receive buffer overflows"; break;
    case 1009: one = "parity error"; many = "parity errors"; break;
    case 1010: one = "transmit buffer full error"; many = "transmit buffer full errors"; break;
    case 1011: one = "error retrieving DCB"; many = "errors retrieving DCB"; break;
    default: one = "unknown error or event"; many = "unknown errors or events"; break;
    }
    // A count of exactly 1 picks the singular: code 1004 with 1 gives "and 1 more framing error",
    // with 299 "and 299 more framing errors"; a count of 0 takes the plural.
    return QStringLiteral("and %1 more %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString formatConnectTime(qint64 elapsedSeconds)
{
    // Negative times clamp to 0, and % 86400 drops whole days: 90061 seconds (1 day, 1 h, 1 min, 1
    // s) leave 3661, shown as " 01:01:01".
    const qint64 s = qMax<qint64>(0, elapsedSeconds) % 86400;
    return QStringLiteral(" %1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
