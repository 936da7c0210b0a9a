/*
 * Sends a script's bytes through LineTraffic tagged with the script's file and line, shows them
 * with their send time, then returns what waitForRoom reports for the port.
 */
#include "commands/portscriptline.h"

#include "display/paneinterfaces.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"
#include "transfer/outputdrain.h"

PortScriptLine::PortScriptLine(LineTraffic &traffic, Clock &clock, SentRenderer &renderer)
    : m_traffic(traffic), m_clock(clock), m_renderer(renderer)
{
}

Result PortScriptLine::send(const QByteArray &bytes, const ScriptPlace &from)
{
    std::optional<qint64> sentAt;
    // A failed write returns its error at once, so nothing is shown and there is no wait.
    if (const Result written = m_traffic.send(bytes, SendCause::script(from.file, from.line), &sentAt); !written)
        return written;
    m_renderer.renderSentAt(bytes, sentAt);
    return waitForRoom(m_traffic.port(), m_clock);
}
