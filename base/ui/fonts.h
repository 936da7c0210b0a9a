#pragma once

#include <QFont>

// The bold fixed-pitch face of the panes, name boxes and identifier boxes,
// standing in for the terminal font the layout was drawn with.
QFont fixedPitchFont();

// The system's interface face at a size, standing in for "Sans Serif".
QFont interfaceFont(qreal points, bool bold);
