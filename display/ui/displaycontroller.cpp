#include "display/ui/displaycontroller.h"

#include "app/appcontext.h"
#include "app/ui/frmterminal.h"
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

DisplayController::DisplayController(frmTerminal *window, AppContext &ctx)
    : QObject(window),
      m_window(window),
      m_ctx(ctx),
      m_left(window->txtTxData()),
      m_right(window->txtTerm()),
      m_ascii(window->findChild<QRadioButton *>(QStringLiteral("ASCII"))),
      m_hex(window->findChild<QRadioButton *>(QStringLiteral("HEX"))),
      m_renderer(m_left->pane(), m_right->pane(), [this] { return m_hex->isChecked(); }),
      m_log(*ctx.prompts),
      m_pipeline(m_renderer, m_log, *ctx.prompts),
      m_modes(m_renderer),
      m_keys(ctx, m_renderer)
{
    ctx.sentRenderer = &m_renderer;
    ctx.receiveSink = &m_pipeline;
    ctx.log = &m_log;

    setTextColour(m_left, QColor(255, 0, 0));
    setTextColour(m_right, QColor(0, 0, 255));

    m_log.setStateDisplay(this);
    m_modes.setHexWarning(this);
    m_modes.setFocusLeftPane([this] { focusLeftPane(); });
    m_keys.setFocusLeftPane([this] { focusLeftPane(); });
    m_keys.setSelectAscii([this] {
        m_ascii->setChecked(true);
        m_modes.switchToAscii();
    });

    QAction *lineFeeds = window->menuItem(QStringLiteral("mnuLineFeeds"));
    QAction *append = window->menuItem(QStringLiteral("mnuAppend"));
    // Both are check items: a click inverts the mark and the pipeline reads it.
    m_pipeline.setLineFeedOptions([lineFeeds] { return lineFeeds->isChecked(); },
                                  [append] { return append->isChecked(); });

    connect(m_ascii, &QRadioButton::clicked, this, [this] { m_modes.switchToAscii(); });
    connect(m_hex, &QRadioButton::clicked, this, [this] { m_modes.switchToHex(); });

    m_left->setKeyHandler([this](int code) { return m_keys.leftPaneKey(code); });
    m_right->setKeyHandler([this](int code) { return m_keys.rightPaneKey(code); });
    m_left->setFocusInHandler([this] { m_left->pane().moveCaretToEnd(); });

    connect(window->menuItem(QStringLiteral("mnuClrDisplay")), &QAction::triggered, this,
            [this] { m_left->pane().clear(); });
    window->setToolbarHandler(QStringLiteral("Clear Display"), [this] { emptyPanes(); });

    connect(window->menuItem(QStringLiteral("mnuOpenLog")), &QAction::triggered, this, [this] { m_log.openLog(); });
    connect(window->menuItem(QStringLiteral("mnuCloseLog")), &QAction::triggered, this, [this] { m_log.closeLog(); });
    window->setToolbarHandler(QStringLiteral("OpenLogFile"), [this] { m_log.openLog(); });
    window->setToolbarHandler(QStringLiteral("CloseLogFile"), [this] { m_log.closeLog(); });

    window->installEventFilter(this);
    placeFrame1();
}

DisplayController::~DisplayController()
{
    if (m_ctx.sentRenderer == &m_renderer)
        m_ctx.sentRenderer = nullptr;
    if (m_ctx.receiveSink == &m_pipeline)
        m_ctx.receiveSink = nullptr;
    if (m_ctx.log == &m_log)
        m_ctx.log = nullptr;
}

void DisplayController::emptyPanes()
{
    m_left->pane().clear();
    m_right->pane().clear();
}

bool DisplayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeFrame1();
    return QObject::eventFilter(watched, event);
}

// The frame sits at the right end of the toolbar with half its width free
// beside it.
void DisplayController::placeFrame1()
{
    auto *frame = m_window->findChild<QFrame *>(QStringLiteral("Frame1"));
    if (!frame)
        return;
    const QWidget *client = m_window->centralWidget();
    const int innerWidth = client ? client->width() : m_window->width();
    frame->move(innerWidth - frame->width() * 3 / 2, frame->y());
}

void DisplayController::showLogOpen(const QString &fileTitle)
{
    m_window->setWindowTitle(QStringLiteral("Corvane Terminal - ") + fileTitle);
    setLogItems(true);
}

void DisplayController::showNoLog()
{
    m_window->setWindowTitle(QStringLiteral("Corvane Terminal"));
    setLogItems(false);
}

void DisplayController::setLogItems(bool open)
{
    m_window->menuItem(QStringLiteral("mnuOpenLog"))->setEnabled(!open);
    m_window->toolbarButton(QStringLiteral("OpenLogFile"))->setEnabled(!open);
    m_window->menuItem(QStringLiteral("mnuCloseLog"))->setEnabled(open);
    m_window->toolbarButton(QStringLiteral("CloseLogFile"))->setEnabled(open);
}

void DisplayController::focusLeftPane()
{
    m_left->setFocus(Qt::OtherFocusReason);
    m_left->pane().moveCaretToEnd();
}

frmHexWarning *DisplayController::warning()
{
    if (!m_warning)
        m_warning = new frmHexWarning(m_window);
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
