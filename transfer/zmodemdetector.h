#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Spots a ZMODEM start in received bytes, however they are cut: the
// "**" ZDLE "B00" of ZRQINIT that a far end's sz sends, or the "**" ZDLE
// "B01" of ZRINIT from a far end's rz.
class ZmodemDetector
{
public:
    enum class Start {
        None,
        FarSender,     // ZRQINIT: the far end wants to send
        FarReceiver,   // ZRINIT: the far end waits to receive
    };

    // Reads bytes; returns the first start completed in them, with *end set
    // to the index just after it.
    Start feed(QByteArrayView bytes, qsizetype *end = nullptr);
    // The bytes of a start, for handing to the engine that takes over.
    static QByteArray startText(Start start);
    void reset() { m_matched = 0; }

private:
    int m_matched = 0;
};
