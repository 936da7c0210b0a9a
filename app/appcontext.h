#pragma once

class SerialPort;
class Clock;
class Prompts;
class PortDisplay;
class SentRenderer;
class ReceiveSink;

// Open/close state of the communications log, as the shutdown sees it.
class LogControl
{
public:
    virtual ~LogControl() = default;
    virtual bool isLogOpen() const = 0;
    virtual void closeLog() = 0;
};

// What the main window's parts share for the whole run. Each value lives in
// the part that owns it; this only lets the others reach it.
struct AppContext
{
    SerialPort *port = nullptr;           // serialComm1
    Clock *clock = nullptr;               // every timed wait
    Prompts *prompts = nullptr;           // every question to the user

    PortDisplay *portDisplay = nullptr;   // port toggle and displays
    SentRenderer *sentRenderer = nullptr; // shows what was written, left pane
    ReceiveSink *receiveSink = nullptr;   // the receive pipeline
    LogControl *log = nullptr;            // the communications log

    // Echo setting: whether a key typed while the port is closed stays in the
    // left pane. Set by the port properties, read by key handling.
    bool echoEnabled = false;
};
