#pragma once

#include <QtGlobal>

// The choices and limits of a ZMODEM transfer.
struct ZmodemOptions
{
    // Receiver: ask the sender to escape every control character (for lines
    // that eat some); sender: escape them even unasked.
    bool escapeControls = false;
    // Use CRC-32 where the far end can; CRC-16 otherwise.
    bool crc32 = true;

    // Sender: bytes of file data per subpacket.
    int subpacketSize = 1024;
    // Sender: most bytes sent and not yet acknowledged; a ZCRCQ asks for an
    // acknowledgement every quarter of it. 0 streams without limit.
    int window = 32768;
    // Sender: ask the receiver to resume a file it has in part.
    bool resume = false;

    int timeoutMs = 10000;       // for an answer, or for data under way
    int retries = 10;            // tries of a header, or of a position
    int startTries = 10;         // receiver: ZRINIT sent before giving up; sender: ZRQINIT
    int crcCheckTimeoutMs = 3000;   // receiver: for the sender's CRC of a file's start
    int finishWaitMs = 2000;     // receiver: for the "OO" after ZFIN
};
