#pragma once

#include "commands/scriptinterfaces.h"

class Clock;
class LineTraffic;
class SentRenderer;

// A script's bytes on the one road out, with the script's file and line as
// their cause: written, shown in the left pane, and waited for until the
// device has taken them.
class PortScriptLine : public ScriptLine
{
public:
    PortScriptLine(LineTraffic &traffic, Clock &clock, SentRenderer &renderer);

    Result send(const QByteArray &bytes, const ScriptPlace &from) override;

private:
    LineTraffic &m_traffic;
    Clock &m_clock;
    SentRenderer &m_renderer;
};
