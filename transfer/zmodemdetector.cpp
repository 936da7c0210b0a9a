/*
 * Matches a ZMODEM start one byte at a time, keeping in m_matched how much of "**" ZDLE "B0" has
 * been seen, so a start may be split across calls; the sixth byte, '0' or '1', gives the far end's
 * role.
 */
#include "transfer/zmodemdetector.h"

ZmodemDetector::Start ZmodemDetector::feed(QByteArrayView bytes, qsizetype *end)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        switch (m_matched) {
        case 0:
        case 1:
            m_matched = c == '*' ? m_matched + 1 : 0;
            continue;
        case 2:
            m_matched = c == '\x18' ? 3 : c == '*' ? 2 : 0;
            continue;
        case 3:
            // A '*' after a partial match is taken as the first of a new "**".
            m_matched = c == 'B' ? 4 : c == '*' ? 1 : 0;
            continue;
        case 4:
            m_matched = c == '0' ? 5 : c == '*' ? 1 : 0;
            continue;
        default:
            m_matched = 0;
            if (c == '0' || c == '1') {
                if (end)
                    *end = i + 1;
                // Scanning stops at the first start, and bytes after *end are left to the caller.
                return c == '0' ? Start::FarSender : Start::FarReceiver;
            }
            if (c == '*')
                m_matched = 1;
            continue;
        }
    }
    return Start::None;
}

QByteArray ZmodemDetector::startText(Start start)
{
    switch (start) {
    case Start::FarSender: return QByteArray("**\x18" "B00");
    case Start::FarReceiver: return QByteArray("**\x18" "B01");
    case Start::None: break;
    }
    return QByteArray();
}
