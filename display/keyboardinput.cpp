#include "display/keyboardinput.h"

#include "app/appcontext.h"
#include "base/prompts.h"
#include "display/panerenderer.h"
#include "display/panetext.h"
#include "serial/serialport.h"

KeyboardInput::KeyboardInput(AppContext &ctx, PaneRenderer &renderer) : m_ctx(ctx), m_renderer(renderer)
{
}

bool KeyboardInput::leftPaneKey(int code)
{
    if (m_selectAscii)
        m_selectAscii();

    bool takeIn = true;
    SerialPort *port = m_ctx.port;
    if (port && port->portOpen()) {
        const Result r = port->output(QByteArray(1, char(code)));
        if (!r.ok()) {
            // Nothing went out: the key is treated as one typed with the port
            // closed, so the pane keeps showing only what was sent.
            m_ctx.prompts->message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
            takeIn = m_ctx.echoEnabled;
        }
    } else {
        m_ctx.prompts->message(QStringLiteral("Please open a port before,\r\ntrying to transmit a key strokes."),
                               Prompts::Icon::Warning, Prompts::Buttons::Ok, QStringLiteral("Cannot Transmit"));
        takeIn = m_ctx.echoEnabled;
    }
    if (!takeIn)
        m_renderer.leftPane().moveCaretToEnd();

    if (m_renderer.leftPane().length() > alignAbove)
        m_renderer.alignPanes();
    return takeIn;
}

bool KeyboardInput::rightPaneKey(int code)
{
    if (code == 3)
        return true;
    if (m_focusLeftPane)
        m_focusLeftPane();
    m_renderer.leftPane().append(QByteArray(1, char(code)));
    return false;
}
