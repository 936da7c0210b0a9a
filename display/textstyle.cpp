/*
 * Converts colours to 0xRRGGBB, and keeps StyledText's text and runs in step as text is appended,
 * cut from the end or removed from the middle. takeLast is the one cutting step; remove is built
 * from it and from append, whose merging of equal styles keeps neighbouring runs distinct.
 */
#include "display/textstyle.h"

namespace {

// The colours most terminals give the 16 standard entries.
constexpr quint32 standard[16] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

quint32 cubeLevel(int step)
{
    // Step 0 gives 0, and steps 1 to 5 give 95, 135, 175, 215 and 255.
    return step == 0 ? 0 : quint32(55 + 40 * step);
}

} // namespace

quint32 TextColour::rgbValue() const
{
    switch (kind()) {
    case Kind::Rgb:
        return m_value & 0xFFFFFF;
    case Kind::Palette: {
        const int i = index();
        if (i < 16)
            return standard[i];
        if (i < 232) {
            const int c = i - 16;
            // Entry 196: c is 180, so the steps are 5, 0 and 0, giving 0xFF0000.
            return (cubeLevel(c / 36) << 16) | (cubeLevel(c / 6 % 6) << 8) | cubeLevel(c % 6);
        }
        // Entries 232 to 255 run from 8 to 238 in steps of 10, the same value in each channel.
        const quint32 grey = quint32(8 + 10 * (i - 232));
        return (grey << 16) | (grey << 8) | grey;
    }
    case Kind::Default:
        break;
    }
    return 0;
}

void StyledText::append(QByteArrayView bytes, const TextStyle &style)
{
    if (bytes.isEmpty())
        return;
    // Bytes in the style of the last run lengthen that run, so no two neighbouring runs share a
    // style.
    if (!runs.isEmpty() && runs.last().style == style)
        runs.last().length += bytes.size();
    else
        runs.append({text.size(), bytes.size(), style});
    text.append(bytes);
}

void StyledText::append(const StyledText &other)
{
    for (const StyleRun &run : other.runs)
        append(QByteArrayView(other.text).sliced(run.offset, run.length), run.style);
}

StyledText StyledText::takeLast(qsizetype count)
{
    StyledText tail;
    count = qBound<qsizetype>(0, count, text.size());
    if (count == 0)
        return tail;
    const qsizetype cut = text.size() - count;
    // The runs that reach past the cut, found from the back.
    qsizetype first = runs.size();
    // With "abcdef" in runs (0,4) and (4,2), takeLast(3) cuts at 3. Both runs reach past the cut,
    // so the tail gets "d" and "ef", and the first run keeps length 3.
    while (first > 0 && runs.at(first - 1).offset + runs.at(first - 1).length > cut)
        --first;
    for (qsizetype i = first; i < runs.size(); ++i) {
        const StyleRun &run = runs.at(i);
        const qsizetype from = qMax(run.offset, cut);
        tail.append(QByteArrayView(text).sliced(from, run.offset + run.length - from), run.style);
    }
    // A run that straddles the cut keeps its part before it.
    if (first < runs.size() && runs.at(first).offset < cut) {
        runs[first].length = cut - runs.at(first).offset;
        ++first;
    }
    runs.resize(first);
    text.truncate(cut);
    return tail;
}

void StyledText::remove(qsizetype offset, qsizetype count)
{
    offset = qBound<qsizetype>(0, offset, text.size());
    count = qBound<qsizetype>(0, count, text.size() - offset);
    if (count == 0)
        return;
    StyledText tail = takeLast(text.size() - offset);
    // remove(1, 2) on "abcdef": the tail "bcdef" loses its first two characters, and "def" is
    // appended back, leaving "adef". append joins runs of equal style across the gap.
    tail = tail.takeLast(tail.text.size() - count);
    append(tail);
}

TextStyle StyledText::lastStyle() const
{
    return runs.isEmpty() ? TextStyle() : runs.last().style;
}

void StyledText::clear()
{
    text.clear();
    runs.clear();
}
