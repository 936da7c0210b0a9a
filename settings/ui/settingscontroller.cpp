#include "settings/ui/settingscontroller.h"

#include "app/ui/frmterminal.h"
#include "settings/ui/frmproperties.h"

#include <QAction>

SettingsController::SettingsController(frmTerminal *window, AppContext &ctx)
    : QObject(window), m_window(window), m_ctx(ctx), m_lineOptions(ctx)
{
    connect(item("mnuProperties"), &QAction::triggered, this, &SettingsController::openProperties);
    window->setToolbarHandler(QStringLiteral("Properties"), [this] { openProperties(); });

    auto number = [this](const char *name, LineOptions::Number which) {
        connect(item(name), &QAction::triggered, this, [this, which] { m_lineOptions.numberEntry(which); });
    };
    number("mnuInputLen", LineOptions::Number::InputLen);
    number("mnuRThreshold", LineOptions::Number::RThreshold);
    number("mnuSThreshold", LineOptions::Number::SThreshold);
    connect(item("mnuParRep"), &QAction::triggered, this, [this] { m_lineOptions.parityReplace(); });

    // Qt has already turned the mark over; each item then shows what the
    // port reports.
    QAction *dtr = item("mnuDTREnable");
    connect(dtr, &QAction::triggered, this, [this, dtr] { dtr->setChecked(m_lineOptions.toggleDtr()); });
    QAction *breakFrame = item("mnubreakFrame");
    connect(breakFrame, &QAction::triggered, this,
            [this, breakFrame](bool checked) { breakFrame->setChecked(m_lineOptions.setBreakFrame(checked)); });
    QAction *nullDiscard = item("mnuNullDiscard");
    connect(nullDiscard, &QAction::triggered, this,
            [this, nullDiscard](bool checked) { nullDiscard->setChecked(m_lineOptions.setNullDiscard(checked)); });

    auto query = [this](const char *name, LineOptions::Line line) {
        connect(item(name), &QAction::triggered, this, [this, line] { m_lineOptions.query(line); });
    };
    query("mnuHCD", LineOptions::Line::CD);
    query("mnuHCTS", LineOptions::Line::CTS);
    query("mnuHDSR", LineOptions::Line::DSR);
}

QAction *SettingsController::item(const char *name) const
{
    QAction *a = m_window->menuItem(QLatin1String(name));
    Q_ASSERT_X(a, "SettingsController", name);
    return a;
}

void SettingsController::openProperties()
{
    frmProperties dialog(m_ctx, m_window);
    dialog.model().setOpenItemsView([this](bool open) { showOpenItems(open); });
    dialog.exec();
}

// The items that follow the port's open state directly when the dialog
// reopens the port under a new number.
void SettingsController::showOpenItems(bool open)
{
    item("mnuOpen")->setChecked(open);
    item("mnuSendText")->setEnabled(open);
    if (QAction *send = m_window->toolbarButton(QStringLiteral("TransmitTextFile")))
        send->setEnabled(open);
}
