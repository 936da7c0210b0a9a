#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointF>

#include "base/terminaloptions.h"
#include <QHash>
#include <QString>
#include <array>

class LineTimeText;
class PaneLayout;
class PaneText;
class QPainter;
class QRect;

// Draws a pane's rows on a fixed-width grid, one column a character, and
// only the rows in view: a CR LF pair ends a row, every other byte shows as
// its picture (PaneCharacters), fitted into its column when the font draws
// it wider or narrower, and a control character the font has no picture for
// in caret notation on a tinted cell. The glyphs of all 256 bytes are worked
// out once per font. With the text read as UTF-8 a character takes its one
// or two columns (a combining one is drawn over the character before it),
// and an invalid byte shows as its HEX value on a tinted cell.
class PanePainter
{
public:
    // Space left around the text, as a text box leaves it.
    static constexpr int margin = 4;

    void setFont(const QFont &font);
    qreal cellWidth() const { return m_cellWidth; }
    int lineHeight() const { return m_lineHeight; }

    // Whole columns and rows that fit in a viewport of that size.
    int columnsIn(int width) const;
    int rowsIn(int height) const;

    // The cell under a point of the viewport: its row in the layout (the top
    // row in view is topRow) and its column, rounded to the nearer edge; either
    // may lie outside the text.
    struct Cell
    {
        qint64 row = 0;
        qint64 column = 0;
    };
    Cell cellAt(const QPointF &point, qint64 topRow) const;

    // What is in view and how it is marked.
    struct View
    {
        qint64 topRow = 0;
        int rows = 1;                  // whole rows in view; the one after it shows in part
        qint64 selectionStart = 0;     // absolute positions
        qint64 selectionEnd = 0;
        qint64 caretRow = -1;          // -1: no caret drawn
        qint64 caretColumn = 0;
        QColor text;
        QColor selectedText;
        QColor highlight;
        QBrush base;
        // The time column at the left: its width in columns (0: none), what
        // it shows, and the texts of the times.
        int gutterColumns = 0;
        TimestampFormat timestamps = TimestampFormat::Off;
        const LineTimeText *timeText = nullptr;
        QColor gutterText;
        // Stretches marked as found (absolute positions), in order.
        QList<QPair<qint64, qint64>> found;
        QColor foundBackground;
    };
    // The x where a row's text starts, with a time column of gutterColumns.
    qreal textLeft(int gutterColumns) const { return margin + gutterColumns * m_cellWidth; }
    void paint(QPainter &p, const QRect &exposed, const PaneText &text, const PaneLayout &layout,
               const View &view) const;

private:
    void drawTimes(QPainter &p, const PaneText &text, const PaneLayout &layout, const View &view) const;
    void drawFitted(QPainter &p, uchar byte, const QPointF &baseline) const;
    void drawFittedText(QPainter &p, const QString &text, qreal width, const QPointF &baseline) const;

    QFont m_font;
    qreal m_cellWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;
    std::array<QChar, 256> m_cellGlyph{};   // what a byte draws in a run of columns
    std::array<qreal, 256> m_advance{};     // its picture's width in the pane's font
    std::array<bool, 256> m_tinted{};       // a control character in caret notation
    mutable QHash<QString, qreal> m_fittedAdvance;   // widths of texts fitted into cells
};
