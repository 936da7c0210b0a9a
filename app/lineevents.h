#pragma once

#include "app/faultboxes.h"

#include <QObject>

class PortDisplay;
class Prompts;
class Receiver;
class SerialPort;
class SessionTapPoint;
struct TerminalOptions;

// Handles the port's comm notification: received data goes to the receiver,
// line events to the status bar, errors to the status bar, a beep and a box
// that asks whether to go on with the port open. While an error's box is
// open, further errors of its kind open no box and beep no more: they are
// counted in the box's text and the status bar. Each event and error goes
// to the session record through tap. While breakFrameMessagesOff is set in
// the options, breaks and framing errors report nothing.
class LineEvents : public QObject
{
    Q_OBJECT
public:
    LineEvents(SerialPort &port, Prompts &prompts, PortDisplay &display, Receiver &receiver,
               const TerminalOptions &options, const SessionTapPoint &tap, QObject *parent = nullptr);

    void handle(int code);

private:
    SerialPort &m_port;
    Prompts &m_prompts;
    PortDisplay &m_display;
    Receiver &m_receiver;
    const TerminalOptions &m_options;
    const SessionTapPoint &m_tap;
    FaultBoxes m_boxes;
};
