#pragma once

#include "settings/lineoptions.h"

#include <QObject>

class QAction;
class frmTerminal;
struct AppContext;

// Plugs the port settings into the main window: Port, "Properties..." and
// the toolbar button "Properties" open the properties dialog; the RS232
// menu's line options act on the port. The two line-feed items are not
// handled here: the receive display reads their marks.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    SettingsController(frmTerminal *window, AppContext &ctx);

    // Shows the port properties dialog modally, created afresh.
    void openProperties();

private:
    QAction *item(const char *name) const;
    void showOpenItems(bool open);

    frmTerminal *m_window;
    AppContext &m_ctx;
    LineOptions m_lineOptions;
};
