#pragma once

#include <QByteArray>
#include <functional>

class LineTraffic;
class PaneRenderer;
class Prompts;
struct TerminalOptions;

// Keys typed into the panes. A key typed in the left pane goes out on the
// line at once; one typed in the right pane moves over to the left pane.
class KeyboardInput
{
public:
    // Keys go out through traffic, which records each as a typed key.
    KeyboardInput(LineTraffic &traffic, Prompts &prompts, const TerminalOptions &options, PaneRenderer &renderer);

    // Selects the ASCII option and runs the switch to ASCII.
    void setSelectAscii(std::function<void()> select) { m_selectAscii = std::move(select); }
    void setFocusLeftPane(std::function<void()> focus) { m_focusLeftPane = std::move(focus); }

    // A key that produces the character code (0-255) was typed in the left
    // pane; runs before the pane takes it in. Returns whether it takes it in.
    bool leftPaneKey(int code) { return leftPaneKey(QByteArray(1, char(code))); }
    // The same for a key that produces several bytes (a character read as
    // UTF-8), sent as one.
    bool leftPaneKey(const QByteArray &bytes);

    // The same for the right pane. Returns whether the right pane handles the
    // key itself (only the copy key, code 3).
    bool rightPaneKey(int code) { return rightPaneKey(QByteArray(1, char(code))); }
    bool rightPaneKey(const QByteArray &bytes);

    // A left pane longer than this before the key levels the panes by lines.
    static constexpr qsizetype alignAbove = 41;

private:
    LineTraffic &m_traffic;
    Prompts &m_prompts;
    const TerminalOptions &m_options;
    PaneRenderer &m_renderer;
    std::function<void()> m_selectAscii;
    std::function<void()> m_focusLeftPane;
};
