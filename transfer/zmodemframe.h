#pragma once

#include <QtGlobal>
#include <array>

// ZMODEM's frames: headers (a type and four bytes) in hex, binary with
// CRC-16 or binary with CRC-32, and data subpackets, with ZDLE escaping.
namespace Zmodem {

constexpr char ZPAD = '*';
constexpr char ZDLE = 0x18;      // also CAN
constexpr char ZBIN = 'A';
constexpr char ZHEX = 'B';
constexpr char ZBIN32 = 'C';
constexpr char ZVBIN = 'a';      // variable-length headers: a length byte follows
constexpr char ZVHEX = 'b';
constexpr char ZVBIN32 = 'c';
constexpr char XON = 0x11;
constexpr char XOFF = 0x13;

// Frame types.
enum Type : quint8 {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
    ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
    ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};

// The ends of data subpackets (after ZDLE).
constexpr char ZCRCE = 'h';   // frame ends, a header follows
constexpr char ZCRCG = 'i';   // frame goes on, no answer
constexpr char ZCRCQ = 'j';   // frame goes on, ZACK wanted
constexpr char ZCRCW = 'k';   // frame ends, ZACK wanted
constexpr char ZRUB0 = 'l';   // escaped 0x7F
constexpr char ZRUB1 = 'm';   // escaped 0xFF

// ZRINIT flags (ZF0).
constexpr quint8 CANFDX = 0x01;
constexpr quint8 CANOVIO = 0x02;
constexpr quint8 CANBRK = 0x04;
constexpr quint8 CANFC32 = 0x20;
constexpr quint8 ESCCTL = 0x40;
constexpr quint8 ESC8 = 0x80;
// ZSINIT flags (ZF0).
constexpr quint8 TESCCTL = 0x40;
// ZFILE conversion (ZF0).
constexpr quint8 ZCBIN = 1;
constexpr quint8 ZCNL = 2;
constexpr quint8 ZCRESUM = 3;

// Longest data subpacket accepted.
constexpr int maxSubpacket = 8192;
// Longest variable-length header.
constexpr int maxHeaderLength = 16;

struct Header
{
    enum class Encoding { Hex, Bin16, Bin32 };
    quint8 type = 0;
    std::array<quint8, 4> bytes{};   // ZP0..ZP3, also ZF3..ZF0
    Encoding encoding = Encoding::Hex;

    // The position (or count) in ZP0..ZP3, low byte first.
    quint32 position() const
    {
        return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
    }
    quint8 zf0() const { return bytes[3]; }
    quint8 zf1() const { return bytes[2]; }
    bool crc32() const { return encoding == Encoding::Bin32; }

    static Header at(quint8 type, quint32 position)
    {
        return {type, {quint8(position), quint8(position >> 8), quint8(position >> 16), quint8(position >> 24)}, Encoding::Hex};
    }
    static Header flags(quint8 type, quint8 zf0, quint8 zf1 = 0, quint8 zf2 = 0, quint8 zf3 = 0)
    {
        return {type, {zf3, zf2, zf1, zf0}, Encoding::Hex};
    }
    bool operator==(const Header &) const = default;
};

// Whether a data subpacket follows a header of this type.
inline bool carriesData(quint8 type)
{
    return type == ZSINIT || type == ZFILE || type == ZDATA || type == ZCOMMAND || type == ZSTDERR;
}

} // namespace Zmodem
