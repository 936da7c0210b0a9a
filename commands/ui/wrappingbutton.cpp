/*
 * Draws the button's frame through the style, then paints the caption itself, wrapped and centred
 * in the style's contents rectangle; shrinking measures against that same rectangle and flags.
 */
#include "commands/ui/wrappingbutton.h"

#include "base/ui/fonts.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void WrappingButton::shrinkTextToFit(qreal minimumPoints)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    shrinkFontToFit(this, captionArea(option), captionFlags, text(), minimumPoints);
}

QRect WrappingButton::captionArea(const QStyleOptionButton &option) const
{
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void WrappingButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without this the style would also draw the caption on one line, under the wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    style()->drawItemText(&painter, captionArea(option), captionFlags, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
}
