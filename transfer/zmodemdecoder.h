#pragma once

#include "transfer/zmodemframe.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads ZMODEM frames from the line: hex, binary (CRC-16) and binary32
// headers, the variable-length forms of each, and the data subpackets that
// follow a header of a type that carries data. XON and XOFF are dropped
// wherever they stand, as is the CR LF (with or without the high bit) after
// a hex header. Five CAN in a row are the far end's abort. Bytes that are
// not part of a frame are skipped, so text before a frame does no harm.
// Bytes may arrive in any pieces.
class ZmodemDecoder
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void header(const Zmodem::Header &header) = 0;
        // A good data subpacket and its end (ZCRCE, ZCRCG, ZCRCQ or ZCRCW).
        virtual void data(QByteArrayView bytes, char end) = 0;
        // A header or subpacket that failed its check, or broke off.
        virtual void damaged(const QString &why) = 0;
        // CAN CAN CAN CAN CAN.
        virtual void aborted() = 0;
        // A byte outside any frame ("OO" after ZFIN, text from a shell).
        virtual void skipped(char c) { Q_UNUSED(c); }
    };

    // While on, control characters that arrive unescaped are noise and are
    // dropped (the far end was asked to escape them all).
    void setControlsEscaped(bool on);
    // Forgets any frame under way and looks for the next header.
    void resync()
    {
        m_state = State::Hunt;
        m_escape = false;
    }
    // Bytes skipped outside frames so far.
    qint64 skipped() const { return m_skipped; }

    // Reads bytes, calling the handler for each frame as it completes. The
    // handler may call resync() or setControlsEscaped(); they apply from the
    // next byte.
    void feed(QByteArrayView bytes, Handler &handler);

private:
    enum class State {
        Hunt, Pad, Zdle,
        HexDigits, HexTail, HexTailLf,
        BinLength, BinBytes,
        Data,
    };

    bool isNoise(quint8 c) const;
    bool decode(quint8 c, quint8 *value, Handler &handler);
    void startHeader(char kind, Handler &handler);
    void headerByte(quint8 value, Handler &handler);
    void finishHeader(Handler &handler);
    void dataEnd(Handler &handler);
    void fail(const QString &why, Handler &handler);

    State m_state = State::Hunt;
    State m_afterTail = State::Hunt;
    bool m_controlsEscaped = false;
    std::array<bool, 256> m_special = makeSpecial(false);
    static std::array<bool, 256> makeSpecial(bool controlsEscaped);
    int m_cans = 0;
    qint64 m_skipped = 0;

    // Header under way.
    char m_kind = 0;           // 'A', 'B', 'C' or a variable form
    bool m_variable = false;
    int m_need = 0;            // bytes the header still needs (type, data, CRC)
    QByteArray m_headerBytes;
    int m_hexHigh = -1;        // first digit of a hex pair
    bool m_escape = false;     // ZDLE seen inside a binary header or data
    int m_escapeCans = 0;
    Zmodem::Header m_header;

    // Data under way.
    bool m_dataCrc32 = false;
    QByteArray m_data;
    char m_end = 0;            // subpacket end seen; CRC bytes follow
    QByteArray m_crc;
    quint32 m_running32 = 0;
    quint16 m_running16 = 0;
};
