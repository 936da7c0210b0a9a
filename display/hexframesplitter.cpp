/*
 * Decides, read by read, whether the bytes start a new HEX row. It compares the line's quiet time,
 * taken from read times and the character time, with the chosen gap.
 */
#include "display/hexframesplitter.h"

#include "serial/linesettings.h"

#include <cmath>

void HexFrameSplitter::setGap(Gap gap)
{
    m_gap = gap;
}

void HexFrameSplitter::setLine(const LineSettings &line)
{
    // Example: 10 bits per byte at 9600 gives 1e10 / 9600, rounded to 1041667 ns. A speed of 0
    // gives 0, which makes every gap 0.
    m_characterNs = line.speed() > 0 ? qint64(std::llround(line.bitsPerByte() * 1e9 / line.speed())) : 0;
}

qint64 HexFrameSplitter::gapNs() const
{
    // Tenths of a character time.
    int tenths = 0;
    switch (m_gap) {
    case Gap::Off: return 0;
    case Gap::Chars1_5: tenths = 15; break;
    case Gap::Chars3_5: tenths = 35; break;
    case Gap::Chars10: tenths = 100; break;
    }
    // The + 5 rounds to the nearest nanosecond: 1041667 * 35 + 5 = 36458350, and / 10 gives
    // 3645835.
    return (m_characterNs * tenths + 5) / 10;
}

bool HexFrameSplitter::startsFrame(qint64 readNs, qsizetype count)
{
    // A read that brought nothing leaves the line as it was.
    if (count <= 0)
        return false;
    const bool first = !m_hasLast;
    const qint64 quietNs = readNs - qint64(count) * m_characterNs - m_lastNs;
    // The read is kept even while off, so turning a gap on measures from it.
    m_lastNs = readNs;
    m_hasLast = true;
    if (m_gap == Gap::Off)
        return false;
    return first || quietNs >= gapNs();
}
