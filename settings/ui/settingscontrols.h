#pragma once

class QAction;
class QWidget;

// The main window's controls the port settings work with: the properties
// items and the RS232 menu's line options. The two line-feed items belong to
// the display.
struct SettingsControls
{
    QWidget *window = nullptr;           // parent of the properties dialog
    QAction *mnuProperties = nullptr;
    QAction *propertiesButton = nullptr;   // toolbar "Properties"
    QAction *mnuOpen = nullptr;          // follow a reopen under a new number
    QAction *mnuSendText = nullptr;
    QAction *mnuInputLen = nullptr;
    QAction *mnuRThreshold = nullptr;
    QAction *mnuSThreshold = nullptr;
    QAction *mnuParRep = nullptr;
    QAction *mnuDTREnable = nullptr;
    QAction *mnuBreakFrameOff = nullptr;   // "mnubreakFrame": Turn Off Break/Frame Msg
    QAction *mnuNullDiscard = nullptr;
    QAction *mnuHCD = nullptr;
    QAction *mnuHCTS = nullptr;
    QAction *mnuHDSR = nullptr;
    QAction *mnuLevelPanes = nullptr;     // "Level Panes", a check item
};
