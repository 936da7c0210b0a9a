#pragma once

class QAction;
class QRadioButton;
class QWidget;

// The main window's controls the session record works with.
struct SessionControls
{
    QWidget *window = nullptr;             // the Session window's owner
    QAction *mnuRecordSession = nullptr;   // "Record Session..."
    QAction *mnuStopRecording = nullptr;   // "Stop Recording", enabled while recording
    QAction *mnuSession = nullptr;         // "Session...": the Session window
    QRadioButton *hex = nullptr;           // the HEX display mode, which the Session window follows
};
