#pragma once

#include <QtGlobal>

// The choices and limits of an XMODEM or YMODEM transfer. The times are
// those the protocols' descriptions give; tests shorten them.
struct XymodemOptions
{
    enum class Kind {
        Xmodem,     // one file, 128-byte blocks
        Xmodem1K,   // one file, 1024-byte blocks when the receiver asks for CRC-16
        Ymodem,     // a batch of files with name, size and date, 1024-byte blocks
        YmodemG,    // YMODEM streamed without answers, for error-free lines
    };
    Kind kind = Kind::Xmodem;

    // Receiving XMODEM: ask for the one-byte checksum (NAK) instead of
    // CRC-16 ('C'). Without it the receiver asks for CRC-16 first and falls
    // back to the checksum after crcStartTries unanswered requests.
    bool checksum = false;
    int crcStartTries = 3;
    // Receiving XMODEM: the file's size, when the user knows it; the padding
    // of the last block is dropped. -1 keeps the padding (XMODEM sends no size).
    qint64 knownSize = -1;

    int retries = 10;            // a block that fails this often ends the transfer
    int startTries = 20;         // receiver: start requests before giving up
    int startIntervalMs = 3000;  // receiver: between start requests
    int startWaitMs = 60000;     // sender: for the receiver's first request
    int answerTimeoutMs = 10000; // sender: for the answer to a block; receiver: for the next block
    int charTimeoutMs = 1000;    // receiver: silence inside a block
    int quietMs = 1000;          // receiver: a quiet line before it asks again
    // Sender: a NAK or start request this soon after a block went
    // out crossed it on the line, or was queued with the request it
    // answered, and asks for nothing new. A receiver waits for a quiet line
    // (quietMs) before it asks for a damaged block again.
    int echoMs = 250;
};
