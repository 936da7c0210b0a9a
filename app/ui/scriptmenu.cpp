/*
 * Passes Script menu clicks to a ScriptRunner and shows the runner's state. While a script runs,
 * only Stop Script is enabled and the Script panel is visible. Recent items beyond the runner's
 * list are hidden.
 */
#include "app/ui/scriptmenu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

ScriptMenu::ScriptMenu(const ScriptControls &controls, QObject *parent) : QObject(parent), m_c(controls) {}

void ScriptMenu::attach(ScriptRunner &runner)
{
    connect(m_c.mnuRunScript, &QAction::triggered, &runner, &ScriptRunner::chooseAndRun);
    connect(m_c.mnuStopScript, &QAction::triggered, &runner, &ScriptRunner::stop);
    for (int i = 0; i < m_c.mnuRecent.size(); ++i)
        connect(m_c.mnuRecent.at(i), &QAction::triggered, &runner, [&runner, i] { runner.runRecent(i); });
}

void ScriptMenu::showRunning(bool running)
{
    m_c.mnuStopScript->setEnabled(running);
    m_c.mnuRunScript->setEnabled(!running);
    for (QAction *a : m_c.mnuRecent)
        a->setEnabled(!running);
    m_c.script->setVisible(running);
}

void ScriptMenu::showPlace(const QString &text)
{
    // An empty place clears the panel rather than leaving a bare "Script: ".
    m_c.script->setText(text.isEmpty() ? QString() : QStringLiteral("Script: ") + text);
}

void ScriptMenu::showRecent(const QStringList &paths)
{
    for (int i = 0; i < m_c.mnuRecent.size(); ++i) {
        QAction *a = m_c.mnuRecent.at(i);
        const bool used = i < paths.size();
        a->setVisible(used);
        if (used) {
            // E.g. "&1 log.txt": the ampersand makes the digit the item's shortcut key, and the
            // full native path goes in the tips.
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(paths.at(i)).fileName()));
            a->setToolTip(QDir::toNativeSeparators(paths.at(i)));
            a->setStatusTip(a->toolTip());
        }
    }
}
