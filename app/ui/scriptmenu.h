#pragma once

#include "app/scriptrunner.h"
#include "app/ui/scriptcontrols.h"

#include <QObject>

// The Script menu and the script status panel: forwards the items to the
// runner and shows what it says.
class ScriptMenu : public QObject, public ScriptView
{
    Q_OBJECT
public:
    ScriptMenu(const ScriptControls &controls, QObject *parent = nullptr);

    // Connects the items to runner.
    void attach(ScriptRunner &runner);

    void showRunning(bool running) override;
    void showPlace(const QString &text) override;
    void showRecent(const QStringList &paths) override;

private:
    ScriptControls m_c;
};
