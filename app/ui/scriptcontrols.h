#pragma once

#include <QList>

class QAction;
class QLabel;

// The main window's controls that scripts work with.
struct ScriptControls
{
    QAction *mnuRunScript = nullptr;    // "Run Script..."
    QAction *mnuStopScript = nullptr;   // "Stop Script", enabled while a script runs
    QList<QAction *> mnuRecent;         // the recent scripts, below the separator; hidden when unused
    QLabel *script = nullptr;           // status panel "Script", shown while a script runs
};
