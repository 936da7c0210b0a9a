#include "commands/ui/commandcontroller.h"

#include "app/appcontext.h"
#include "app/ui/frmterminal.h"
#include "base/portdisplay.h"
#include "commands/ui/updownarrows.h"
#include "commands/ui/frmcommandedit.h"
#include "commands/latin1text.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

CommandController::CommandController(frmTerminal *window, AppContext &ctx)
    : QObject(window),
      m_window(window),
      m_ctx(ctx),
      m_sender(m_table, *ctx.port, *ctx.clock, *ctx.prompts, ctx.sentRenderer),
      m_pressName(window->findChild<QLineEdit *>(QStringLiteral("txtPressCmd"))),
      m_releaseName(window->findChild<QLineEdit *>(QStringLiteral("txtRELEASECMD"))),
      m_tx(window->findChild<QPushButton *>(QStringLiteral("CommandTX")))
{
    const struct {
        const char *name;
        CommandKind kind;
    } selectors[] = {{"PRESSUPDN", CommandKind::Press}, {"RELEASEUPDN", CommandKind::Release}};
    for (const auto &s : selectors) {
        auto *arrows = window->findChild<UpDownArrows *>(QLatin1String(s.name));
        const CommandKind k = s.kind;
        connect(arrows, &UpDownArrows::up, this, [this, k] {
            m_table.stepIndexUp(k);
            showNames();
        });
        connect(arrows, &UpDownArrows::down, this, [this, k] {
            m_table.stepIndexDown(k);
            showNames();
        });
    }

    // Only the mouse going down and coming up act on the Tx button.
    m_tx->installEventFilter(this);

    connect(window->menuItem(QStringLiteral("mnuCmdEdit")), &QAction::triggered, this, &CommandController::openEditor);
    window->setToolbarHandler(QStringLiteral("EditCommands"), [this] { openEditor(); });
}

void CommandController::startUp()
{
    m_table.resetIndices();
    m_sender.resetFlags();
    const CommandTable::LoadResult loaded = m_table.loadCommandFile();
    showNames();

    const QString name = CommandTable::commandFileName();
    const QString path = CommandTable::commandFilePath();
    switch (loaded.outcome) {
    case CommandTable::LoadResult::Loaded:
        break;
    case CommandTable::LoadResult::Missing:
        setStatus(QStringLiteral("Command file %1 not found: Save will write it to %2").arg(name, path));
        break;
    case CommandTable::LoadResult::Unreadable:
        setStatus(QStringLiteral("Command file %1 could not be read (%2): Save will write it to %3")
                      .arg(name, loaded.error, path));
        break;
    case CommandTable::LoadResult::Short:
        setStatus(QStringLiteral("Command file %1 ends after line %2 of %3: the fields after it are empty")
                      .arg(path)
                      .arg(loaded.linesRead)
                      .arg(CommandTable::fileLines));
        break;
    }
}

void CommandController::setStatus(const QString &text)
{
    if (m_ctx.portDisplay)
        m_ctx.portDisplay->setStatusPanel(text);
    else if (QLabel *panel = m_window->statusPanel(QStringLiteral("Status")))
        panel->setText(text);
}

void CommandController::showNames()
{
    m_pressName->setText(latin1ToBox(m_table.selected(CommandKind::Press).pressName));
    m_releaseName->setText(latin1ToBox(m_table.selected(CommandKind::Release).releaseName));
}

void CommandController::openEditor()
{
    frmCommandEdit editor(m_table, *m_ctx.prompts, m_window);
    connect(&editor, &frmCommandEdit::namesChanged, this, &CommandController::showNames);
    editor.exec();
}

bool CommandController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tx)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:   // the second press of a double click
        // The button shows itself held down while the mouse is, also when the
        // mouse comes up inside a pause of the PRESS command.
        m_tx->setDown(true);
        m_sender.setSentRenderer(m_ctx.sentRenderer);
        m_sender.mouseDown();
        // A message box shown meanwhile takes the mouse-up for itself.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            m_tx->setDown(false);
        return true;
    case QEvent::MouseButtonRelease:
        m_tx->setDown(false);
        m_sender.setSentRenderer(m_ctx.sentRenderer);
        m_sender.mouseUp();
        return true;
    default:
        return false;
    }
}
