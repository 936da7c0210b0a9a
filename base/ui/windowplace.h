#pragma once

class QWidget;

// Centres a window, its frame included, on the available area of its
// screen (the primary screen when it has none yet): the area a user sees,
// without the panels and docks the desktop keeps for itself. Every window
// that the program centres goes through here.
void centreOnScreen(QWidget *window);
