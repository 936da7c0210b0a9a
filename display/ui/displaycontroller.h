#pragma once

#include "display/displaymodeswitch.h"
#include "display/hexwarningpresenter.h"
#include "display/keyboardinput.h"
#include "display/panerenderer.h"
#include "display/receivepipeline.h"
#include "display/ui/displaycontrols.h"

#include <QObject>

class CommLog;
class LineTraffic;
class Prompts;
class frmHexWarning;
struct TerminalOptions;

// Joins the display to the main window: the panes, the mode selector, typed
// keys, Clear Display, the line-feed options and the toolbar frame. The mode
// selector and the line-feed items keep their state in options, where the
// panes and the receive pipeline read it. The receive pipeline appends to the
// communications log.
class DisplayController : public QObject, private HexWarningPresenter
{
    Q_OBJECT
public:
    // Typed keys go out through traffic.
    DisplayController(const DisplayControls &controls, LineTraffic &traffic, Prompts &prompts,
                      TerminalOptions &options, CommLog &log, QObject *parent = nullptr);

    // Empties both panes (start-up and the toolbar's "Clear Display").
    void emptyPanes();

    PaneRenderer &renderer() { return m_renderer; }
    ReceivePipeline &pipeline() { return m_pipeline; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool dontShowAgain() override;
    void showAndWait() override;

    void focusLeftPane();
    void placeToolbarEndFrame();
    frmHexWarning *warning();

    DisplayControls m_c;
    PaneRenderer m_renderer;
    ReceivePipeline m_pipeline;
    DisplayModeSwitch m_modes;
    KeyboardInput m_keys;
    frmHexWarning *m_warning = nullptr;
};
