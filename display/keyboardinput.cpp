#include "display/keyboardinput.h"

#include "base/prompts.h"
#include "base/terminaloptions.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "serial/serialport.h"
#include "transfer/linetraffic.h"

KeyboardInput::KeyboardInput(LineTraffic &traffic, Prompts &prompts, const TerminalOptions &options,
                             PaneRenderer &renderer)
    : m_traffic(traffic), m_prompts(prompts), m_options(options), m_renderer(renderer)
{
}

bool KeyboardInput::leftPaneKey(const QByteArray &bytes)
{
    if (m_selectAscii)
        m_selectAscii();

    bool takeIn = true;
    std::optional<qint64> sentAt;
    if (m_traffic.port().opening()) {
        // The port is still being opened: the key is dropped, without a box.
        takeIn = false;
    } else if (m_traffic.port().portOpen()) {
        const Result r = m_traffic.send(bytes, SendCause::key(), &sentAt);
        if (!r.ok()) {
            // Nothing went out: the key is treated as one typed with the port
            // closed, so the pane keeps showing only what was sent.
            m_prompts.message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
            takeIn = m_options.echoEnabled;
        }
    } else {
        m_prompts.message(QStringLiteral("Please open a port before,\r\ntrying to transmit a key strokes."),
                               Prompts::Icon::Warning, Prompts::Buttons::Ok, QStringLiteral("Cannot Transmit"));
        takeIn = m_options.echoEnabled;
    }
    // The key the pane takes in shows the time it went out with, the time
    // the record has.
    m_renderer.leftPane().setTypedTime(takeIn ? sentAt : std::nullopt);
    if (!takeIn)
        m_renderer.leftPane().moveCaretToEnd();

    if (m_renderer.leftPane().length() > alignAbove)
        m_renderer.alignPanes();
    return takeIn;
}

bool KeyboardInput::rightPaneKey(const QByteArray &bytes)
{
    if (bytes == "\x03")
        return true;
    if (m_focusLeftPane)
        m_focusLeftPane();
    m_renderer.leftPane().append(bytes);
    return false;
}
