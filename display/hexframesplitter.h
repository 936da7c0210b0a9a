#pragma once

#include <QtGlobal>

class LineSettings;

// Where a new HEX row starts: in HEX mode, received bytes that come after
// the line has been quiet for a gap of 1.5, 3.5 or 10 character times start
// a row of their own (3.5 is the silence that ends a Modbus RTU frame). A
// character time is the bits of one character (start, data, parity and stop
// bits) at the port's speed.
//
// The bytes are seen only as reads, each with the clock time it returned:
// the quiet before a read is the time since the read before it, less the
// time its own bytes took on the line (they came one after another just
// before it was read). A gap that falls inside one read is not seen, and a
// read that comes late looks quieter than the line was, so below about a
// millisecond a split is not guaranteed.
class HexFrameSplitter
{
public:
    enum class Gap { Off, Chars1_5, Chars3_5, Chars10 };

    void setGap(Gap gap);
    Gap gap() const { return m_gap; }

    // The port's speed and framing.
    void setLine(const LineSettings &line);
    // Nanoseconds one character takes on the line.
    qint64 characterNs() const { return m_characterNs; }
    // The quiet that starts a new row, in nanoseconds; 0 when off.
    qint64 gapNs() const;

    // A read of count bytes returned at clock time readNs. Returns whether
    // its bytes start a new row: always for the first read after a reset,
    // never while off or for a read of no bytes.
    bool startsFrame(qint64 readNs, qsizetype count);

    // The next read starts a row (the port opened, the display changed).
    void reset() { m_hasLast = false; }

private:
    Gap m_gap = Gap::Off;
    qint64 m_characterNs = 0;
    qint64 m_lastNs = 0;
    bool m_hasLast = false;
};
