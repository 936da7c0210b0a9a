#pragma once

#include "commands/commandsender.h"
#include "commands/commandtable.h"

#include <QObject>

struct AppContext;
class frmTerminal;
class QLineEdit;
class QPushButton;

// The command macros on the main window: the PRESS and RELEASE selectors
// with their name boxes, the Tx button, and the command editor from the File
// menu and the toolbar. It owns the command table and the sender for the
// whole run.
class CommandController : public QObject
{
    Q_OBJECT
public:
    // ctx.port, ctx.clock and ctx.prompts must be set; ctx.sentRenderer and
    // ctx.portDisplay are read when used, so they may come later.
    CommandController(frmTerminal *window, AppContext &ctx);

    // The window's start-up step: slot 1 selected for both commands, nothing
    // under way, the command file read and the selected names shown. A file
    // that is missing or short is reported in the "Status" panel.
    void startUp();

    // Shows the editor modally; it acts on the table while it is open.
    void openEditor();

    // The selected commands' working names in the two name boxes.
    void showNames();

    CommandTable &table() { return m_table; }
    CommandSender &sender() { return m_sender; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setStatus(const QString &text);

    frmTerminal *m_window;
    AppContext &m_ctx;
    CommandTable m_table;
    CommandSender m_sender;
    QLineEdit *m_pressName;
    QLineEdit *m_releaseName;
    QPushButton *m_tx;
};
