#pragma once

class PaneEdit;
class QAction;
class QFrame;
class QRadioButton;
class QWidget;

// The main window's controls the display works with.
struct DisplayControls
{
    QWidget *window = nullptr;           // owns the HEX warning window
    QWidget *client = nullptr;           // the inner area, whose width places the frame below
    QFrame *toolbarEndFrame = nullptr;   // "Frame1": the small frame at the toolbar's right end
    PaneEdit *txtTxData = nullptr;       // left pane: what was sent
    PaneEdit *txtTerm = nullptr;         // right pane: what was received
    QRadioButton *ascii = nullptr;       // DISPLAY MODE options; HEX kept in the options
    QRadioButton *hex = nullptr;
    QAction *mnuClrDisplay = nullptr;    // empties the left pane
    QAction *clearDisplayButton = nullptr; // toolbar "Clear Display": empties both
    QAction *mnuAppend = nullptr;        // "Append CR with Linefeeds": its mark kept in the options
    QAction *mnuLineFeeds = nullptr;     // "Delete Line Feeds": its mark kept in the options
};
