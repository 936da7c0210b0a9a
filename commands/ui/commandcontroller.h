#pragma once

#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "commands/ui/commandcontrols.h"

#include <QObject>

class PortDisplay;
class SessionTapPoint;

// The command macros on the main window: the PRESS and RELEASE selectors
// with their name boxes, the Tx button, and the command editor from the File
// menu and the toolbar. It owns the command table and the sender for the
// whole run.
class CommandController : public QObject
{
    Q_OBJECT
public:
    // The sender writes through traffic and shows what it wrote through
    // renderer; the start-up's report on the command file goes to the status
    // panel of portDisplay. The steps of commands are reported through tap.
    // The command file lives in commandFolder.
    CommandController(const CommandControls &controls, LineTraffic &traffic, Clock &clock, Prompts &prompts,
                      SentRenderer &renderer, PortDisplay &portDisplay, const SessionTapPoint &tap,
                      const QString &commandFolder, QObject *parent = nullptr);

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
    CommandControls m_c;
    Prompts &m_prompts;
    PortDisplay &m_portDisplay;
    CommandTable m_table;
    CommandSender m_sender;
};
