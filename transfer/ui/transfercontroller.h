#pragma once

#include "transfer/logstatedisplay.h"
#include "transfer/ui/transfercontrols.h"

#include <QObject>

class Clock;
class CommLog;
class FileSender;
class LineTraffic;
class Modem;
class PortDisplay;
class Prompts;
class frmCancelSend;

// Plugs the communications log, Send File, Dial and Hang Up into the main
// window: their menu items and toolbar buttons, the enabled states those
// commands change, the caption that names the open log, and the progress
// window of a send.
class TransferController : public QObject, private LogStateDisplay
{
    Q_OBJECT
public:
    // Send File, Dial and Hang Up write through traffic.
    TransferController(const TransferControls &controls, LineTraffic &traffic, Clock &clock, Prompts &prompts,
                       PortDisplay &portDisplay, CommLog &log, QObject *parent = nullptr);
    ~TransferController() override;

    FileSender *fileSender() const { return m_sender; }
    Modem *modem() const { return m_modem; }
    frmCancelSend *progressWindow() const { return m_progress; }

private:
    void showLogOpen(const QString &fileTitle) override;
    void showNoLog() override;
    void setLogItems(bool open);

    TransferControls m_c;
    CommLog &m_log;
    FileSender *m_sender;
    Modem *m_modem;
    frmCancelSend *m_progress;
};
