#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// A colour of received text as the far end chose it: the pane's own colour,
// one of the 256 palette entries (0-7 the standard colours, 8-15 their bright
// forms, 16-231 a 6x6x6 cube, 232-255 greys), or a 24-bit colour.
class TextColour
{
public:
    enum class Kind : quint8 { Default, Palette, Rgb };

    constexpr TextColour() = default;
    static constexpr TextColour palette(int index) { return TextColour(Kind::Palette, quint32(index) & 0xFF); }
    static constexpr TextColour rgb(int red, int green, int blue)
    {
        return TextColour(Kind::Rgb, (quint32(red & 0xFF) << 16) | (quint32(green & 0xFF) << 8) | quint32(blue & 0xFF));
    }

    constexpr Kind kind() const { return Kind(m_value >> 24); }
    constexpr bool isDefault() const { return m_value == 0; }
    // The palette entry; meaningful for Kind::Palette.
    constexpr int index() const { return int(m_value & 0xFF); }
    // 0xRRGGBB: the colour itself for Kind::Rgb, the palette entry's usual
    // colour for Kind::Palette (as most terminals show the palette).
    quint32 rgbValue() const;

    constexpr bool operator==(const TextColour &) const = default;

private:
    constexpr TextColour(Kind kind, quint32 value) : m_value((quint32(kind) << 24) | value) {}
    quint32 m_value = 0;   // the kind in the top byte, the entry or 0xRRGGBB below
};

// How a stretch of received text is drawn.
struct TextStyle
{
    TextColour foreground;
    TextColour background;
    bool bold = false;
    bool underline = false;

    bool isDefault() const { return *this == TextStyle(); }
    bool operator==(const TextStyle &) const = default;
};

// A stretch of text in one style: offset and length count characters (one
// per byte) of the text it describes.
struct StyleRun
{
    qsizetype offset = 0;
    qsizetype length = 0;
    TextStyle style;

    bool operator==(const StyleRun &) const = default;
};

// Text with its styles: the runs cover the text from its first character to
// its last, in order, and no two neighbours share a style.
struct StyledText
{
    QByteArray text;
    QList<StyleRun> runs;

    void append(QByteArrayView bytes, const TextStyle &style);
    void append(const StyledText &other);
    // Removes count characters at offset; the runs follow.
    void remove(qsizetype offset, qsizetype count);
    // Removes and returns the last count characters with their styles.
    StyledText takeLast(qsizetype count);
    // The style of the last character, or the default for empty text.
    TextStyle lastStyle() const;
    bool isEmpty() const { return text.isEmpty(); }
    void clear();

    bool operator==(const StyledText &) const = default;
};
