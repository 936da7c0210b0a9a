#include "display/ui/displaycontroller.h"

#include "base/terminaloptions.h"
#include "display/ui/frmhexwarning.h"
#include "display/ui/paneedit.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QRadioButton>

namespace {

void setTextColour(PaneEdit *pane, const QColor &colour)
{
    QPalette p = pane->palette();
    p.setColor(QPalette::Text, colour);
    pane->setPalette(p);
}

} // namespace

DisplayController::DisplayController(const DisplayControls &controls, LineTraffic &traffic, Prompts &prompts,
                                     TerminalOptions &options, CommLog &log, QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_renderer(m_c.txtTxData->pane(), m_c.txtTerm->pane(), options),
      m_pipeline(m_renderer, log, prompts, options),
      m_modes(m_renderer),
      m_keys(traffic, prompts, options, m_renderer)
{
    PaneEdit *left = m_c.txtTxData;
    PaneEdit *right = m_c.txtTerm;
    setTextColour(left, QColor(255, 0, 0));
    setTextColour(right, QColor(0, 0, 255));

    // The option follows the selector as it changes, which is before the
    // click that runs the switch of mode: the switch and everything after it
    // show text in the form now selected.
    options.hexSelected = m_c.hex->isChecked();
    connect(m_c.hex, &QRadioButton::toggled, this, [&options](bool on) { options.hexSelected = on; });
    // Both are check items: a click inverts the mark, and the receive path
    // reads the option from the next block on.
    options.deleteLineFeeds = m_c.mnuLineFeeds->isChecked();
    options.appendLineFeeds = m_c.mnuAppend->isChecked();
    connect(m_c.mnuLineFeeds, &QAction::toggled, this, [&options](bool on) { options.deleteLineFeeds = on; });
    connect(m_c.mnuAppend, &QAction::toggled, this, [&options](bool on) { options.appendLineFeeds = on; });

    m_modes.setHexWarning(this);
    m_modes.setFocusLeftPane([this] { focusLeftPane(); });
    m_keys.setFocusLeftPane([this] { focusLeftPane(); });
    m_keys.setSelectAscii([this] {
        m_c.ascii->setChecked(true);
        m_modes.switchToAscii();
    });

    connect(m_c.ascii, &QRadioButton::clicked, this, [this] { m_modes.switchToAscii(); });
    connect(m_c.hex, &QRadioButton::clicked, this, [this] { m_modes.switchToHex(); });

    left->setKeyHandler([this](const QByteArray &bytes) { return m_keys.leftPaneKey(bytes); });
    right->setKeyHandler([this](const QByteArray &bytes) { return m_keys.rightPaneKey(bytes); });
    left->setFocusInHandler([left] { left->pane().moveCaretToEnd(); });

    connect(m_c.mnuClrDisplay, &QAction::triggered, this, [left] { left->pane().clear(); });
    connect(m_c.clearDisplayButton, &QAction::triggered, this, &DisplayController::emptyPanes);

    m_c.client->installEventFilter(this);
    placeToolbarEndFrame();
}

void DisplayController::emptyPanes()
{
    m_c.txtTxData->pane().clear();
    m_c.txtTerm->pane().clear();
}

bool DisplayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_c.client && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeToolbarEndFrame();
    return QObject::eventFilter(watched, event);
}

// The frame sits at the right end of the toolbar with half its width free
// beside it.
void DisplayController::placeToolbarEndFrame()
{
    m_c.toolbarEndFrame->move(m_c.client->width() - m_c.toolbarEndFrame->width() * 3 / 2, m_c.toolbarEndFrame->y());
}

void DisplayController::focusLeftPane()
{
    m_c.txtTxData->setFocus(Qt::OtherFocusReason);
    m_c.txtTxData->pane().moveCaretToEnd();
}

frmHexWarning *DisplayController::warning()
{
    if (!m_warning)
        m_warning = new frmHexWarning(m_c.window);
    return m_warning;
}

bool DisplayController::dontShowAgain()
{
    return warning()->dontShowAgain();
}

void DisplayController::showAndWait()
{
    warning()->showAndWait();
}
