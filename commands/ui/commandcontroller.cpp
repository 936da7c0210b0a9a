/*
 * Wires the main window's command controls to one CommandTable and one CommandSender. Each arrow
 * pair steps the PRESS or RELEASE index and refreshes the name boxes. The Tx button's mouse press
 * and release, caught by the event filter, send the selected PRESS and RELEASE commands. Both
 * editor triggers open the modal editor, and its name changes refresh the boxes. startUp resets
 * the indices and flags, loads the command file and reports trouble with it in the status panel.
 */
#include "commands/ui/commandcontroller.h"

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

CommandController::CommandController(const CommandControls &controls, LineTraffic &traffic, Clock &clock,
                                     Prompts &prompts, SentRenderer &renderer, PortDisplay &portDisplay,
                                     const SessionTapPoint &tap, const QString &commandFolder, QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_prompts(prompts),
      m_portDisplay(portDisplay),
      m_table(commandFolder),
      m_sender(m_table, traffic, clock, prompts, renderer, tap)
{
    const struct {
        UpDownArrows *arrows;
        CommandKind kind;
    } selectors[] = {{m_c.pressUpDn, CommandKind::Press}, {m_c.releaseUpDn, CommandKind::Release}};
    for (const auto &s : selectors) {
        // selectors lives only for the constructor, so each lambda captures its own copy of the
        // kind, not the array element.
        const CommandKind k = s.kind;
        connect(s.arrows, &UpDownArrows::up, this, [this, k] {
            m_table.stepIndexUp(k);
            showNames();
        });
        connect(s.arrows, &UpDownArrows::down, this, [this, k] {
            m_table.stepIndexDown(k);
            showNames();
        });
    }

    // Only the mouse going down and coming up act on the Tx button.
    m_c.commandTx->installEventFilter(this);

    connect(m_c.mnuCmdEdit, &QAction::triggered, this, &CommandController::openEditor);
    connect(m_c.editCommandsButton, &QAction::triggered, this, &CommandController::openEditor);
}

void CommandController::startUp()
{
    m_table.resetIndices();
    m_sender.resetFlags();
    const CommandTable::LoadResult loaded = m_table.loadCommandFile();
    // Names are shown whatever the outcome, so a missing or short file still leaves the boxes
    // showing the slots as loaded.
    showNames();

    const QString name = CommandTable::commandFileName();
    const QString path = m_table.commandFilePath();
    switch (loaded.outcome) {
    case CommandTable::LoadResult::Loaded:
        break;
    case CommandTable::LoadResult::Missing:
        m_portDisplay.setStatusPanel(QStringLiteral("Command file %1 not found: Save will write it to %2").arg(name, path));
        break;
    case CommandTable::LoadResult::Unreadable:
        m_portDisplay.setStatusPanel(QStringLiteral("Command file %1 could not be read (%2): Save will write it to %3")
                      .arg(name, loaded.error, path));
        break;
    case CommandTable::LoadResult::Short:
        m_portDisplay.setStatusPanel(QStringLiteral("Command file %1 ends after line %2 of %3: the fields after it are empty")
                      .arg(path)
                      .arg(loaded.linesRead)
                      .arg(CommandTable::fileLines));
        break;
    }
}

void CommandController::showNames()
{
    // Each box shows its own kind's name field from that kind's selected slot: pressName for
    // PRESS, releaseName for RELEASE.
    m_c.txtPressCmd->setText(latin1ToBox(m_table.selected(CommandKind::Press).pressName));
    m_c.txtReleaseCmd->setText(latin1ToBox(m_table.selected(CommandKind::Release).releaseName));
}

void CommandController::openEditor()
{
    frmCommandEdit editor(m_table, m_prompts, m_c.window);
    connect(&editor, &frmCommandEdit::namesChanged, this, &CommandController::showNames);
    // exec() blocks until the editor closes; the editor lives on the stack, so its connection ends
    // with it.
    editor.exec();
}

bool CommandController::eventFilter(QObject *watched, QEvent *event)
{
    QPushButton *tx = m_c.commandTx;
    // Events of any other watched object go to the base filter unchanged.
    if (watched != tx)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:   // the second press of a double click
        // The button shows itself held down while the mouse is, also when the
        // mouse comes up inside a pause of the PRESS command.
        tx->setDown(true);
        m_sender.sendPressCommand();
        // A message box shown meanwhile takes the mouse-up for itself.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            tx->setDown(false);
        // Returning true keeps the press from the button itself, so the Tx button acts only
        // through this filter.
        return true;
    case QEvent::MouseButtonRelease:
        tx->setDown(false);
        // The RELEASE command is sent on each release that reaches the button, after the button is
        // raised.
        m_sender.sendReleaseCommand();
        return true;
    default:
        // Other events, such as paint and key events, go on to the button.
        return false;
    }
}
