#pragma once

class QAction;
class QLineEdit;
class QPushButton;
class QWidget;
class UpDownArrows;

// The main window's controls the command macros work with.
struct CommandControls
{
    QWidget *window = nullptr;           // parent of the command editor
    QLineEdit *txtPressCmd = nullptr;    // name of the selected PRESS command
    QLineEdit *txtReleaseCmd = nullptr;  // "txtRELEASECMD": name of the selected RELEASE command
    UpDownArrows *pressUpDn = nullptr;
    UpDownArrows *releaseUpDn = nullptr;
    QPushButton *commandTx = nullptr;    // the Tx button
    QAction *mnuCmdEdit = nullptr;
    QAction *editCommandsButton = nullptr; // toolbar "EditCommands"
};
