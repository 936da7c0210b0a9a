#pragma once

#include <QFont>

class QRect;
class QString;
class QWidget;

// The bold fixed-pitch face of the panes, name boxes and identifier boxes,
// standing in for the terminal font the layout was drawn with.
QFont fixedPitchFont();

// The system's interface face at a size, standing in for "Sans Serif".
QFont interfaceFont(qreal points, bool bold);

// Whether text drawn with font and flags (alignment, word wrap) inside area
// stays inside it.
bool textFits(const QFont &font, const QRect &area, int flags, const QString &text);

// Makes the control's font smaller, a quarter point at a time and down to
// minimumPoints, until text drawn with flags fits area. The layout's fixed
// places were drawn for a narrower face than the ones desktops offer; the
// text then shows whole without the control moving or growing.
void shrinkFontToFit(QWidget *control, const QRect &area, int flags, const QString &text, qreal minimumPoints);
