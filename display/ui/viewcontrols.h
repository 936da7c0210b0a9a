#pragma once

#include <array>

class PaneEdit;
class QAction;
class QWidget;

// The main window's controls the View menu works with.
struct ViewControls
{
    QWidget *window = nullptr;       // owns the Find window
    PaneEdit *txtTxData = nullptr;   // left pane: what was sent
    PaneEdit *txtTerm = nullptr;     // right pane: what was received
    QAction *mnuOpen = nullptr;      // "Port Open": its mark follows the port
    QAction *mnuAnsiColours = nullptr;                // "ANSI Colours", a check item
    QAction *mnuUtf8 = nullptr;                       // "UTF-8", a check item
    std::array<QAction *, 4> mnuTimestamps{};         // Off, Time of Day, Since Connect, Since Previous Line
    std::array<QAction *, 4> mnuHexFrames{};          // Off, 1.5, 3.5, 10 character times
    QAction *mnuFind = nullptr;                       // "Find...", F3: the Find window, and the next hit
    QAction *findPrevious = nullptr;                  // Shift+F3: the hit before
};
