#pragma once

#include "display/displaymodeswitch.h"
#include "display/hexwarningpresenter.h"
#include "display/keyboardinput.h"
#include "display/panerenderer.h"
#include "display/receivepipeline.h"
#include "transfer/commlog.h"
#include "transfer/logstatedisplay.h"

#include <QObject>

struct AppContext;
class frmHexWarning;
class frmTerminal;
class PaneEdit;
class QRadioButton;

// Joins the display and the communications log to the main window: the
// panes, the mode selector, typed keys, Clear Display, the line-feed options,
// Open and Close Log and the toolbar frame. Sets the context's sentRenderer,
// receiveSink and log. Needs ctx.prompts; reads ctx.port and ctx.echoEnabled
// when a key is typed.
class DisplayController : public QObject, private LogStateDisplay, private HexWarningPresenter
{
    Q_OBJECT
public:
    DisplayController(frmTerminal *window, AppContext &ctx);
    ~DisplayController() override;

    // Empties both panes (start-up and the toolbar's "Clear Display").
    void emptyPanes();

    PaneRenderer &renderer() { return m_renderer; }
    ReceivePipeline &pipeline() { return m_pipeline; }
    DisplayModeSwitch &modeSwitch() { return m_modes; }
    CommLog &log() { return m_log; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLogOpen(const QString &fileTitle) override;
    void showNoLog() override;
    bool dontShowAgain() override;
    void showAndWait() override;

    void setLogItems(bool open);
    void focusLeftPane();
    void placeFrame1();
    frmHexWarning *warning();

    frmTerminal *m_window;
    AppContext &m_ctx;
    PaneEdit *m_left;
    PaneEdit *m_right;
    QRadioButton *m_ascii;
    QRadioButton *m_hex;
    PaneRenderer m_renderer;
    CommLog m_log;
    ReceivePipeline m_pipeline;
    DisplayModeSwitch m_modes;
    KeyboardInput m_keys;
    frmHexWarning *m_warning = nullptr;
};
