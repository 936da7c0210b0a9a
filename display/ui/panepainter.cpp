/*
 * Paints a pane's visible rows onto a fixed cell grid. setFont measures the font once and fills
 * per-byte tables of glyph, advance and tint, which paint consults for every byte. paint walks the
 * layout rows from view.topRow and lays down style backgrounds, found marks and the selection
 * before any text, so the text is drawn over them. Text of one pen and style is gathered into runs
 * and drawn in one call; a picture that does not fit its cell goes through drawFitted or
 * drawFittedText. cellAt, columnsIn and rowsIn use the same margin and cell sizes as paint, so hit
 * testing matches the drawing.
 */
#include "display/ui/panepainter.h"

#include "display/linetimetext.h"
#include "display/panecharacters.h"
#include "display/panelayout.h"
#include "display/panetext.h"
#include "display/utf8text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool isControl(uchar byte)
{
    // C0 controls and DEL only; bytes 0x80 to 0x9F do not count here.
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

void PanePainter::setFont(const QFont &font)
{
    m_font = font;
    const QFontMetricsF fm(font);
    // The cell width is the advance of '0', kept at least 1 so later divisions by it never divide
    // by zero; the line height is rounded up so rows never overlap.
    m_cellWidth = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
    m_ascent = int(std::ceil(fm.ascent()));
    // Widths of fitted texts were measured in the old font, so the cache is dropped.
    m_fittedAdvance.clear();
    // What each byte draws in its column: its picture when that is one column
    // wide; a control character otherwise in caret notation (CR as M, ESC as
    // [, DEL as ?) on a tinted cell; anything else is fitted in (null here).
    for (int b = 0; b < 256; ++b) {
        const QChar glyph = PaneCharacters::glyphOf(uchar(b));
        m_advance[b] = fm.horizontalAdvance(glyph);
        // A picture counts as one column wide when its advance is within 0.01 pixel of the cell
        // width.
        const bool fits = std::abs(m_advance[b] - m_cellWidth) < 0.01;
        // Only a control byte whose picture does not fit is tinted; a control byte with a fitting
        // picture draws that picture plainly.
        m_tinted[b] = !fits && isControl(uchar(b));
        if (fits)
            m_cellGlyph[b] = glyph;
        else if (m_tinted[b])
            m_cellGlyph[b] = QChar(b == 0x7F ? u'?' : char16_t(u'@' + b));
        else
            m_cellGlyph[b] = QChar();
    }
}

int PanePainter::columnsIn(int width) const
{
    // Example: width 100 and cell 8 leave 92 pixels, so 11 whole columns.
    return int((width - 2 * margin) / m_cellWidth);
}

int PanePainter::rowsIn(int height) const
{
    return std::max(1, (height - 2 * margin) / m_lineHeight);
}

PanePainter::Cell PanePainter::cellAt(const QPointF &point, qint64 topRow) const
{
    const int y = int(point.y());
    Cell c;
    // Integer division truncates toward zero, so a point in the top margin would land on topRow;
    // subtracting 1 puts it one row above. Example: y = 2, margin 4: (2 - 4) / 16 = 0, minus 1
    // gives topRow - 1.
    c.row = topRow + (y - margin) / m_lineHeight - (y < margin ? 1 : 0);
    // Rounded, so a point past the middle of a cell gives the column after it, the boundary nearer
    // the point.
    c.column = std::llround((point.x() - margin) / m_cellWidth);
    return c;
}

// A picture that is not one column wide in the pane's font, fitted into its
// column.
void PanePainter::drawFitted(QPainter &p, uchar byte, const QPointF &baseline) const
{
    const qreal advance = m_advance[byte];
    // restore undoes the translate and scale, so later drawing keeps the painter's own transform.
    p.save();
    p.translate(baseline);
    // Example: with a cell of 8, a picture 10 wide is scaled by 0.8, and a picture 6 wide is
    // shifted right by 1 to centre it.
    if (advance > m_cellWidth)
        p.scale(m_cellWidth / advance, 1.0);
    else
        p.translate((m_cellWidth - advance) / 2, 0);
    p.drawText(QPointF(0, 0), QString(PaneCharacters::glyphOf(byte)));
    p.restore();
}

// Text fitted into width: squeezed when it is wider, centred when narrower.
void PanePainter::drawFittedText(QPainter &p, const QString &text, qreal width, const QPointF &baseline) const
{
    // Widths are measured once per text and font.
    const QString key = p.font().bold() ? QLatin1Char('b') + text : text;
    // The key carries a 'b' prefix for bold, so the regular and bold widths of a text are cached
    // separately; the cache is mutable because paint is const.
    auto known = m_fittedAdvance.constFind(key);
    if (known == m_fittedAdvance.constEnd())
        known = m_fittedAdvance.insert(key, QFontMetricsF(p.font()).horizontalAdvance(text));
    const qreal advance = *known;
    p.save();
    p.translate(baseline);
    if (advance > width)
        p.scale(width / advance, 1.0);
    else
        p.translate((width - advance) / 2, 0);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

void PanePainter::paint(QPainter &p, const QRect &exposed, const PaneText &pane, const PaneLayout &layout,
                        const View &view) const
{
    // The whole exposed rectangle is cleared, margins and time column included.
    p.fillRect(exposed, view.base);
    p.setFont(m_font);
    const QByteArray &text = pane.text();
    const qint64 front = pane.front();
    const qint64 end = pane.end();
    const qint64 selFrom = view.selectionStart;
    const qint64 selTo = view.selectionEnd;
    const qint64 top = view.topRow;
    const qint64 rows = layout.rowCount();

    const qreal left = textLeft(view.gutterColumns);
    const bool styled = pane.styles().size() > 0;
    // Times are drawn before the clip below, which starts at the text's left edge and so keeps row
    // text out of the time column.
    if (view.gutterColumns > 0)
        drawTimes(p, pane, layout, view);
    p.setClipRect(QRectF(left, 0, exposed.right() + 1 - left, exposed.bottom() + 1), Qt::IntersectClip);

    // i runs up to view.rows inclusive, so the row after the last whole one is drawn in part; no
    // row past the layout's end is read.
    for (qint64 i = 0; i <= view.rows && top + i < rows; ++i) {
        const PaneLayout::Row row = layout.row(top + i);
        const qreal y = margin + i * m_lineHeight;
        const qreal baseline = y + m_ascent;
        const qint64 rowEnd = row.start + row.length;
        // Read as UTF-8, the column each byte of the row stands at.
        std::vector<qint64> columnOf;
        QList<Utf8::Char> chars;
        if (pane.utf8()) {
            // Positions are absolute, and text holds bytes from front on, so row.start - front
            // indexes into it.
            const QByteArrayView bytes = QByteArrayView(text).sliced(qsizetype(row.start - front), qsizetype(row.length));
            chars = Utf8::decode(bytes);
            // columnOf gets one entry per byte plus one for the row's end. Example: bytes 61 C3 A9
            // 62 ('a', 'é', 'b') give 0, 1, 1, 2, 3, since each byte of a character shares that
            // character's first column.
            columnOf.reserve(size_t(row.length) + 1);
            qint64 column = 0;
            for (const Utf8::Char &c : std::as_const(chars)) {
                for (int k = 0; k < c.length; ++k)
                    columnOf.push_back(column);
                column += c.columns();
            }
            columnOf.push_back(column);
        }
        const auto columnAt = [&](qint64 pos) {
            // Without UTF-8, columnOf stays empty and each byte is one column; a position outside
            // the row is clamped to the row's first or end column.
            return columnOf.empty() ? pos - row.start : columnOf[size_t(std::clamp<qint64>(pos - row.start, 0, row.length))];
        };
        const auto cellX = [&](qint64 pos) { return left + columnAt(pos) * m_cellWidth; };
        const auto cellsWidth = [&](qint64 from, qint64 to) { return (columnAt(to) - columnAt(from)) * m_cellWidth; };

        // The colours of received text: backgrounds first, then each
        // character in its own colour.
        QList<StyleRun> styleRuns;
        // Style backgrounds go first, so the found marks and the selection painted next lie over
        // them.
        if (styled && row.length > 0) {
            styleRuns = pane.styles().runsIn(row.start, rowEnd);
            for (const StyleRun &r : std::as_const(styleRuns)) {
                if (!r.style.background.isDefault())
                    p.fillRect(QRectF(cellX(r.offset), y, cellsWidth(r.offset, r.offset + r.length), m_lineHeight),
                               QColor::fromRgb(QRgb(r.style.background.rgbValue())));
            }
        }
        qsizetype styleIndex = 0;
        TextStyle style;
        // styleIndex only moves forward, so positions must be asked for in increasing order within
        // a row, as both drawing loops do; a position in no run gets the default style.
        const auto styleOf = [&](qint64 pos) {
            while (styleIndex < styleRuns.size() && styleRuns[styleIndex].offset + styleRuns[styleIndex].length <= pos)
                ++styleIndex;
            return styleIndex < styleRuns.size() && styleRuns[styleIndex].offset <= pos ? styleRuns[styleIndex].style
                                                                                        : TextStyle();
        };
        const auto penFor = [&](bool selected, const TextStyle &st) {
            // Selected text always takes the selected colour, whatever its style; a default
            // foreground takes the pane's text colour.
            if (selected || st.foreground.isDefault())
                return selected ? view.selectedText : view.text;
            return QColor::fromRgb(QRgb(st.foreground.rgbValue()));
        };

        // Each found stretch is clipped to this row; the selection is painted after them and so
        // covers them.
        for (const auto &[from, to] : view.found) {
            const qint64 fa = std::max(from, row.start);
            const qint64 fb = std::min(to, rowEnd);
            if (fa < fb)
                p.fillRect(QRectF(cellX(fa), y, cellsWidth(fa, fb), m_lineHeight), view.foundBackground);
        }
        const qint64 a = std::max(selFrom, row.start);
        const qint64 b = std::min(selTo, rowEnd);
        if (a < b)
            p.fillRect(QRectF(cellX(a), y, cellsWidth(a, b), m_lineHeight), view.highlight);
        // A selected line break shows as half a column beyond the row.
        if (row.endsLine && rowEnd < end && selFrom <= rowEnd && selTo > rowEnd)
            p.fillRect(QRectF(cellX(rowEnd), y, m_cellWidth / 2, m_lineHeight), view.highlight);

        // Runs of characters drawn at once; a picture wider or narrower than
        // a column is fitted into its own.
        QString run;
        qreal runX = 0;
        bool runSelected = false;
        TextStyle runStyle;
        // Draws the pending run at runX in one call and empties it; every caller flushes before a
        // change of pen, style or position, so characters keep their order. The underline spans
        // run.size() columns because each character in a run takes one column.
        const auto drawRun = [&] {
            if (run.isEmpty())
                return;
            p.setPen(penFor(runSelected, runStyle));
            // The bold font is set only for this run and put back right after it.
            if (runStyle.bold) {
                QFont bold = m_font;
                bold.setBold(true);
                p.setFont(bold);
            }
            p.drawText(QPointF(runX, baseline), run);
            if (runStyle.bold)
                p.setFont(m_font);
            if (runStyle.underline)
                p.drawLine(QPointF(runX, baseline + 1), QPointF(runX + run.size() * m_cellWidth, baseline + 1));
            run.clear();
        };
        if (pane.utf8()) {
            // Character by character: ASCII as above, others fitted into
            // their columns, an invalid byte as its HEX value on a tint.
            qint64 pos = row.start;
            // lastX and lastWidth hold the cell of the last character that took columns, which is
            // where a combining character is drawn.
            qreal lastX = left;
            qreal lastWidth = m_cellWidth;
            for (const Utf8::Char &c : std::as_const(chars)) {
                const bool selected = pos >= selFrom && pos < selTo;
                if (styled)
                    style = styleOf(pos);
                const qreal x = cellX(pos);
                const QColor pen = penFor(selected, style);
                // Only ASCII with a one-column picture that is not tinted can join a run; every
                // other character is drawn on its own.
                if (c.valid && c.value < 0x80 && !m_cellGlyph[c.value].isNull() && !m_tinted[c.value]) {
                    // ASCII goes in runs, as without UTF-8.
                    if (run.isEmpty() || selected != runSelected || style != runStyle) {
                        drawRun();
                        runX = x;
                        runSelected = selected;
                        runStyle = style;
                    }
                    run += m_cellGlyph[c.value];
                    lastX = x;
                    lastWidth = m_cellWidth;
                    pos += c.length;
                    continue;
                }
                // The run is flushed first, so text already gathered is drawn before this
                // character.
                drawRun();
                // The painter's font is switched only when boldness changes, and it is set back to
                // the pane's font after the row.
                if (style.bold != p.font().bold()) {
                    QFont font = m_font;
                    font.setBold(style.bold);
                    p.setFont(font);
                }
                if (c.valid && c.value < 0x80) {
                    const uchar byte = uchar(c.value);
                    if (m_tinted[byte]) {
                        QColor tint = pen;
                        // The tint is the pen colour at a quarter opacity, inset one pixel from
                        // the top and bottom of the cell.
                        tint.setAlphaF(0.25);
                        p.fillRect(QRectF(x, y + 1, m_cellWidth, m_lineHeight - 2), tint);
                    }
                    p.setPen(pen);
                    if (m_cellGlyph[byte].isNull())
                        drawFitted(p, byte, QPointF(x, baseline));
                    else
                        p.drawText(QPointF(x, baseline), QString(m_cellGlyph[byte]));
                } else if (!c.valid) {
                    QColor tint = pen;
                    tint.setAlphaF(0.25);
                    p.fillRect(QRectF(x, y + 1, m_cellWidth, m_lineHeight - 2), tint);
                    p.setPen(pen);
                    static const QString digits = QStringLiteral("0123456789ABCDEF");
                    // The byte's two hex digits, squeezed into one column. Example: a lone 0xC3
                    // shows as C3.
                    const QString hex = QString(digits[int(c.value >> 4) & 15]) + digits[int(c.value) & 15];
                    drawFittedText(p, hex, m_cellWidth, QPointF(x, baseline));
                } else {
                    p.setPen(pen);
                    // fromUcs4 may give a surrogate pair for one code point; it is still drawn as
                    // a single fitted text.
                    const QString shown = QString::fromUcs4(&c.value, 1);
                    // A spacing character is fitted into the width of its own columns, one or two.
                    const int columns = c.columns();
                    // A combining character goes over the character before it.
                    if (columns == 0)
                        drawFittedText(p, shown, lastWidth, QPointF(lastX, baseline));
                    else
                        drawFittedText(p, shown, columns * m_cellWidth, QPointF(x, baseline));
                }
                // Only a character that takes columns becomes the base for a following combining
                // one.
                if (c.columns() > 0) {
                    lastX = x;
                    lastWidth = c.columns() * m_cellWidth;
                }
                // The underline spans the character's columns, so a combining character, taking 0,
                // draws none.
                if (style.underline)
                    p.drawLine(QPointF(x, baseline + 1), QPointF(x + c.columns() * m_cellWidth, baseline + 1));
                pos += c.length;
            }
            // The last run is drawn and the font reset before the next row; continue skips the
            // byte-per-column path.
            drawRun();
            p.setFont(m_font);
            continue;
        }
        // Without UTF-8, every byte is one column and is looked up in the per-byte tables.
        for (qint64 pos = row.start; pos < rowEnd; ++pos) {
            const uchar byte = uchar(text.at(qsizetype(pos - front)));
            const bool selected = pos >= selFrom && pos < selTo;
            if (styled)
                style = styleOf(pos);
            // A picture that does not fit is drawn on its own, scaled or centred in its cell.
            if (m_cellGlyph[byte].isNull()) {
                drawRun();
                p.setPen(penFor(selected, style));
                drawFitted(p, byte, QPointF(cellX(pos), baseline));
                continue;
            }
            // A tinted control byte gets its cell tint now; its caret letter joins the run and is
            // drawn later, over the tint.
            if (m_tinted[byte]) {
                QColor tint = penFor(selected, style);
                tint.setAlphaF(0.25);
                p.fillRect(QRectF(cellX(pos), y + 1, m_cellWidth, m_lineHeight - 2), tint);
            }
            if (run.isEmpty() || selected != runSelected || style != runStyle) {
                drawRun();
                runX = cellX(pos);
                runSelected = selected;
                runStyle = style;
            }
            run += m_cellGlyph[byte];
        }
        drawRun();
    }

    // A caretRow of -1 lies above any top row, so no caret is drawn. The caret is a one-pixel bar,
    // in the text colour, at the left edge of caretColumn.
    if (view.caretRow >= top && view.caretRow <= top + view.rows)
        p.fillRect(QRectF(left + qreal(view.caretColumn) * m_cellWidth, margin + (view.caretRow - top) * m_lineHeight, 1,
                          m_lineHeight),
                   view.text);
}

// The time of each line at the left of its first row, in grey.
void PanePainter::drawTimes(QPainter &p, const PaneText &pane, const PaneLayout &layout, const View &view) const
{
    if (!view.timeText || view.timestamps == TimestampFormat::Off)
        return;
    p.setPen(view.gutterText);
    const qint64 rows = layout.rowCount();
    for (qint64 i = 0; i <= view.rows && view.topRow + i < rows; ++i) {
        const qint64 index = view.topRow + i;
        // Only the first row of a line shows a time; a row that follows one not ending a line
        // continues that line.
        if (index > 0 && !layout.row(index - 1).endsLine)
            continue;
        const PaneLayout::Row row = layout.row(index);
        // A line with no recorded time is left blank.
        const std::optional<qint64> us = pane.times().lineTime(row.start, row.start + row.length);
        if (!us)
            continue;
        std::optional<qint64> previous;
        // Since Previous Line also needs the earlier line's time, which is found from the text
        // before row.start.
        if (view.timestamps == TimestampFormat::SincePreviousLine)
            previous = pane.times().previousLineTime(pane.text(), pane.front(), row.start);
        const QString shown = view.timeText->text(view.timestamps, *us, previous);
        // Drawn from the margin, inside the time column to the left of the text clip.
        p.drawText(QPointF(margin, margin + i * m_lineHeight + m_ascent), shown);
    }
}
