/*
 * Builds the program's fonts and shrinks a control's font to fit a fixed area, measuring at each
 * quarter-point step and setting the font on the control once at the end.
 */
#include "base/ui/fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

QFont fixedPitchFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setBold(true);
    return f;
}

QFont interfaceFont(qreal points, bool bold)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

bool textFits(const QFont &font, const QRect &area, int flags, const QString &text)
{
    return area.contains(QFontMetrics(font).boundingRect(area, flags, text));
}

void shrinkFontToFit(QWidget *control, const QRect &area, int flags, const QString &text, qreal minimumPoints)
{
    QFont font = control->font();
    // A font sized in pixels has a point size of -1, so there is nothing to step down.
    if (font.pointSizeF() <= 0)
        return;
    while (!textFits(font, area, flags, text) && font.pointSizeF() - 0.25 >= minimumPoints)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    control->setFont(font);
}
