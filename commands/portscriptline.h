#pragma once

#include "commands/scriptinterfaces.h"

class Clock;
class SentRenderer;
class SerialPort;

// A script's bytes straight to the port: written, shown in the left pane,
// and waited for until the device has taken them.
class PortScriptLine : public ScriptLine
{
public:
    PortScriptLine(SerialPort &port, Clock &clock, SentRenderer &renderer);

    Result send(const QByteArray &bytes, const ScriptPlace &from) override;

private:
    SerialPort &m_port;
    Clock &m_clock;
    SentRenderer &m_renderer;
};
