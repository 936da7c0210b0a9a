#pragma once

class QAction;
class QWidget;

// The main window's controls of the protocol transfers: the File menu's
// group above Exit.
struct ProtocolControls
{
    QWidget *window = nullptr;          // owns the progress window and the dialogs
    QAction *mnuSendProtocol = nullptr;     // "Send with Protocol..."
    QAction *mnuReceiveProtocol = nullptr;  // "Receive with Protocol..."
    QAction *mnuAutoReceive = nullptr;      // "Receive Automatically", checkable
};
