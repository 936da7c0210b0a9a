#pragma once

#include "commands/commandslot.h"

#include <QDialog>

class CommandTable;
class CommandTextBox;
class Prompts;
class QLineEdit;
class QPushButton;
class UpDownArrows;

// The command editor: the PRESS command of the selected PRESS slot above, the
// RELEASE command of the selected RELEASE slot below, and their identifiers
// in a frame at the bottom. It keeps nothing of its own: the boxes show the
// command table, Temp keeps an edit in the working set, Save in both sets and
// the command file, and Restore Saved Commands brings the saved set back.
// Stepping a slot here steps the main window's selection.
class frmCommandEdit : public QDialog
{
    Q_OBJECT
public:
    frmCommandEdit(CommandTable &table, Prompts &prompts, QWidget *parent = nullptr);

    // Fills every box from the working set and the selection; done when the
    // window is created, each time it is opened.
    void load();

signals:
    // A selected command's name may have changed: the main window shows the
    // names again.
    void namesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The boxes that show one kind of command.
    struct Boxes
    {
        QLineEdit *index = nullptr;
        UpDownArrows *arrows = nullptr;
        QLineEdit *name = nullptr;
        CommandTextBox *text = nullptr;
        QLineEdit *hexId = nullptr;
        QLineEdit *delayId = nullptr;
        QPushButton *save = nullptr;
        QPushButton *temp = nullptr;
    };

    void buildControls();
    Boxes &boxes(CommandKind k) { return m_boxes[k == CommandKind::Press ? 0 : 1]; }
    void showCommand(CommandKind k, const CommandSlot &slot);
    void showIndex(CommandKind k);
    void step(CommandKind k, bool up);
    void temp(CommandKind k);
    void save(CommandKind k);
    void restoreSaved();
    void checkDuplicate(CommandKind k, QLineEdit *leaving);

    CommandTable &m_table;
    Prompts &m_prompts;
    Boxes m_boxes[2];
    bool m_checking = false;
};
