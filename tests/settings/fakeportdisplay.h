/*
 * Stands in for the window's port display by recording each call as one string in calls, in call
 * order. Calls that carry text record a prefix such as "status:" followed by that text, and
 * setSettingsPanel also keeps its text in settingsPanel.
 */
#pragma once

#include "base/portdisplay.h"

#include <QStringList>

// Records what the settings code asks of the window's port display.
class FakePortDisplay : public PortDisplay
{
public:
    void togglePort() override { calls << QStringLiteral("togglePort"); }
    void showPortOpenDisplay() override { calls << QStringLiteral("showPortOpenDisplay"); }
    void showPortClosedDisplay() override { calls << QStringLiteral("showPortClosedDisplay"); }
    void startConnectTimer() override { calls << QStringLiteral("startConnectTimer"); }
    void stopConnectTimer() override { calls << QStringLiteral("stopConnectTimer"); }
    void setStatusPanel(const QString &text) override { calls << QStringLiteral("status:") + text; }
    void setSettingsPanel(const QString &text) override
    {
        settingsPanel = text;
        calls << QStringLiteral("settings:") + text;
    }
    void reportStatus(const QString &message) override { calls << QStringLiteral("report:") + message; }
    void startStatusReset() override { calls << QStringLiteral("startStatusReset"); }

    QStringList calls;
    // Holds only the latest settings text; the earlier ones stay in calls.
    QString settingsPanel;
};
