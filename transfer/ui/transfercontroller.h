#pragma once

#include <QObject>

struct AppContext;
class FileSender;
class Modem;
class frmCancelSend;
class frmTerminal;

// Plugs Send File, Dial and Hang Up into the main window: their menu items
// and toolbar buttons, the enabled states those commands change, and the
// progress window of a send.
class TransferController : public QObject
{
    Q_OBJECT
public:
    TransferController(frmTerminal *window, AppContext &ctx);

    FileSender *fileSender() const { return m_sender; }
    Modem *modem() const { return m_modem; }
    frmCancelSend *progressWindow() const { return m_progress; }

private:
    void setEnabled(const char *menuItem, const char *button, bool enabled);

    frmTerminal *m_window;
    FileSender *m_sender;
    Modem *m_modem;
    frmCancelSend *m_progress;
};
