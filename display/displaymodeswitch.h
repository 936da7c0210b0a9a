#pragma once

#include <QtGlobal>
#include <functional>

class HexWarningPresenter;
class PaneRenderer;

// The switches between ASCII and HEX display. Each runs after the mode
// selector already shows its mode; each converts what the panes hold when the
// display changes state, and then gives the left pane the focus.
class DisplayModeSwitch
{
public:
    explicit DisplayModeSwitch(PaneRenderer &renderer);

    void setHexWarning(HexWarningPresenter *warning) { m_warning = warning; }
    void setFocusLeftPane(std::function<void()> focus) { m_focusLeftPane = std::move(focus); }

    // True while the panes hold HEX tokens.
    bool hexDisplay() const { return m_hexDisplay; }

    void switchToHex();
    void switchToAscii();

    // The warning shows when the left pane holds more than this after the
    // switch to HEX.
    static constexpr qsizetype warnAbove = 10;

private:
    void focusLeftPane();

    PaneRenderer &m_renderer;
    HexWarningPresenter *m_warning = nullptr;
    std::function<void()> m_focusLeftPane;
    bool m_hexDisplay = false;
};
