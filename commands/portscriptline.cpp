#include "commands/portscriptline.h"

#include "display/paneinterfaces.h"
#include "serial/serialport.h"
#include "transfer/outputdrain.h"

PortScriptLine::PortScriptLine(SerialPort &port, Clock &clock, SentRenderer &renderer)
    : m_port(port), m_clock(clock), m_renderer(renderer)
{
}

Result PortScriptLine::send(const QByteArray &bytes, const ScriptPlace &)
{
    if (const Result written = m_port.output(bytes); !written)
        return written;
    m_renderer.renderSent(bytes);
    return waitForRoom(m_port, m_clock);
}
