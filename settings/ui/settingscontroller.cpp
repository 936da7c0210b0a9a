#include "settings/ui/settingscontroller.h"

#include "base/failurereport.h"
#include "base/terminaloptions.h"
#include "serial/systemdevicewatcher.h"
#include "settings/optionsstore.h"
#include "settings/ui/frmproperties.h"

#include <QAction>

SettingsController::SettingsController(const SettingsControls &controls, SerialPort &port, Prompts &prompts,
                                       PortDisplay &portDisplay, TerminalOptions &options, SettingsStore &store,
                                       OptionsStore &optionsStore, QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_port(port),
      m_prompts(prompts),
      m_portDisplay(portDisplay),
      m_options(options),
      m_store(store),
      m_optionsStore(optionsStore),
      m_lineOptions(port, prompts)
{
    connect(m_c.mnuProperties, &QAction::triggered, this, &SettingsController::openProperties);
    connect(m_c.propertiesButton, &QAction::triggered, this, &SettingsController::openProperties);

    auto number = [this](QAction *item, LineOptions::Number which) {
        connect(item, &QAction::triggered, this, [this, which] { m_lineOptions.numberEntry(which); });
    };
    number(m_c.mnuInputLen, LineOptions::Number::InputLen);
    number(m_c.mnuRThreshold, LineOptions::Number::RThreshold);
    number(m_c.mnuSThreshold, LineOptions::Number::SThreshold);
    connect(m_c.mnuParRep, &QAction::triggered, this, [this] { m_lineOptions.parityReplace(); });

    // Qt has already turned the mark over; each item then shows what the
    // port reports.
    QAction *dtr = m_c.mnuDTREnable;
    connect(dtr, &QAction::triggered, this, [this, dtr] { dtr->setChecked(m_lineOptions.toggleDtr()); });
    QAction *breakFrame = m_c.mnuBreakFrameOff;
    connect(breakFrame, &QAction::triggered, this,
            [this, breakFrame](bool checked) { breakFrame->setChecked(m_lineOptions.setBreakFrame(checked)); });
    // The line-event handling reads the mark as an option.
    m_options.breakFrameMessagesOff = breakFrame->isChecked();
    connect(breakFrame, &QAction::toggled, this, [this](bool on) { m_options.breakFrameMessagesOff = on; });
    QAction *nullDiscard = m_c.mnuNullDiscard;
    connect(nullDiscard, &QAction::triggered, this,
            [this, nullDiscard](bool checked) { nullDiscard->setChecked(m_lineOptions.setNullDiscard(checked)); });

    auto query = [this](QAction *item, LineOptions::Line line) {
        connect(item, &QAction::triggered, this, [this, line] { m_lineOptions.query(line); });
    };
    query(m_c.mnuHCD, LineOptions::Line::CD);
    query(m_c.mnuHCTS, LineOptions::Line::CTS);
    query(m_c.mnuHDSR, LineOptions::Line::DSR);

    // Qt has turned the mark over: the panes follow it from the next block
    // on, and the choice is kept for the next start.
    connect(m_c.mnuLevelPanes, &QAction::triggered, this, [this](bool checked) {
        m_options.levelPanes = checked;
        if (const Result r = m_optionsStore.storeLevelPanes(checked); !r)
            reportFailure(m_prompts, r.error());
    });
}

void SettingsController::openProperties()
{
    // The system's devices are followed only while the dialog is open.
    SystemDeviceWatcher devices;
    frmProperties dialog(m_port, m_prompts, m_portDisplay, m_options, m_store, devices, m_c.window);
    dialog.model().setOpenItemsView([this](bool open) { showOpenItems(open); });
    dialog.exec();
}

// The items that follow the port's open state directly when the dialog
// reopens the port under a new number.
void SettingsController::showOpenItems(bool open)
{
    m_c.mnuOpen->setChecked(open);
    m_c.mnuSendText->setEnabled(open);
}
