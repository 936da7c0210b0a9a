#pragma once

class QAction;
class QWidget;

// The main window's controls the log, Send File, Dial and Hang Up work with.
// Each toolbar button follows its menu item's enabled state.
struct TransferControls
{
    QWidget *window = nullptr;           // its caption names the open log; owns the progress window
    QAction *mnuOpenLog = nullptr;
    QAction *mnuCloseLog = nullptr;
    QAction *mnuSendText = nullptr;
    QAction *mnuDial = nullptr;
    QAction *mnuHangUp = nullptr;
    QAction *openLogButton = nullptr;         // toolbar "OpenLogFile"
    QAction *closeLogButton = nullptr;        // toolbar "CloseLogFile"
    QAction *transmitTextFileButton = nullptr; // toolbar "TransmitTextFile"
    QAction *dialButton = nullptr;            // toolbar "DialPhoneNumber"
    QAction *hangUpButton = nullptr;          // toolbar "HangUpPhone"
};
