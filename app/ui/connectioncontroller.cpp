#include "app/ui/connectioncontroller.h"

#include "app/commevents.h"
#include "app/ui/clickableimage.h"
#include "base/clock.h"
#include "base/failurereport.h"
#include "base/terminaloptions.h"
#include "serial/serialport.h"
#include "settings/optionsstore.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

ConnectionController::ConnectionController(const ConnectionControls &controls, SerialPort &port, Clock &clock,
                                           Prompts &prompts, TerminalOptions &options, OptionsStore &optionsStore,
                                           QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_port(port),
      m_clock(clock),
      m_prompts(prompts),
      m_options(options),
      m_optionsStore(optionsStore),
      m_reconnector(port, clock),
      m_boxes(prompts)
{
    m_c.connectTimer->setTimerType(Qt::PreciseTimer);
    connect(m_c.connectTimer, &QTimer::timeout, this, &ConnectionController::connectTimerTick);
    connect(m_c.statusResetTimer, &QTimer::timeout, this, &ConnectionController::statusTimerTick);
    connect(m_c.mnuOpen, &QAction::triggered, this, &ConnectionController::togglePort);
    connect(m_c.imgConnected, &ClickableImage::clicked, this, &ConnectionController::togglePort);
    connect(m_c.imgNotConnected, &ClickableImage::clicked, this, &ConnectionController::togglePort);
    connect(&m_port, &SerialPort::deviceLost, this, &ConnectionController::onDeviceLost);
    connect(&m_port, &SerialPort::portRemark, this, &ConnectionController::reportStatus);
    connect(&m_reconnector, &Reconnector::reopened, this, &ConnectionController::onReopened);
    connect(m_c.mnuReconnect, &QAction::triggered, this, &ConnectionController::setReconnect);
}

void ConnectionController::togglePort()
{
    // An opening that waits for its server serves events: Port Open asked
    // for meanwhile does nothing, so the wait is never entered twice.
    if (m_port.opening())
        return;
    // The user's own command ends any wait for a lost device.
    m_reconnector.stop();
    const Result r = m_port.setPortOpen(!m_port.portOpen());
    if (!r)
        reportFailure(m_prompts, r.error());
    showOpenItems(m_port.portOpen());
    // The message box above let other handlers run: read the state again.
    if (m_port.portOpen()) {
        showOpenRows(true);
        startConnectTimer();
    } else {
        showOpenRows(false);
        stopConnectTimer();
    }
}

// The Port Open mark and Send File (its toolbar button follows the item).
void ConnectionController::showOpenItems(bool open)
{
    m_c.mnuOpen->setChecked(open);
    m_c.mnuSendText->setEnabled(open);
}

void ConnectionController::showOpenRows(bool open)
{
    m_c.mnuDial->setEnabled(true);
    m_c.mnuHangUp->setEnabled(open);
    showConnectedPicture(open);
    setSettingsPanel(open ? QStringLiteral("Settings: ") + m_port.settings() : QStringLiteral("Settings: "));
}

void ConnectionController::showConnectedPicture(bool connected)
{
    (connected ? m_c.imgConnected : m_c.imgNotConnected)->raise();
    // The picture behind is hidden as well: the two differ in size, and the
    // larger one would show round the edges of the smaller.
    m_c.imgConnected->setVisible(connected);
    m_c.imgNotConnected->setVisible(!connected);
}

void ConnectionController::showPortOpenDisplay()
{
    showOpenItems(true);
    showOpenRows(true);
    startConnectTimer();
}

void ConnectionController::showPortClosedDisplay()
{
    showOpenItems(false);
    showOpenRows(false);
    stopConnectTimer();
}

void ConnectionController::startConnectTimer()
{
    m_connectStartMs = m_clock.nowMs();
    m_c.connectTimer->start();
}

void ConnectionController::stopConnectTimer()
{
    m_c.connectTimer->stop();
    m_c.connectTime->clear();
}

void ConnectionController::connectTimerTick()
{
    // Ticks come within a few milliseconds of each whole second; rounding
    // keeps an early tick from showing the second before.
    const qint64 elapsedMs = m_clock.nowMs() - m_connectStartMs;
    m_c.connectTime->setText(formatConnectTime((elapsedMs + 500) / 1000));
}

void ConnectionController::statusTimerTick()
{
    setStatusPanel(QStringLiteral("Status: "));
    m_c.statusResetTimer->stop();
}

void ConnectionController::setStatusPanel(const QString &text)
{
    m_c.status->setText(text);
}

void ConnectionController::setSettingsPanel(const QString &text)
{
    m_c.settings->setText(text);
}

void ConnectionController::reportStatus(const QString &message)
{
    setStatusPanel(QStringLiteral("Status: ") + message);
    startStatusReset();
}

void ConnectionController::startStatusReset()
{
    m_c.statusResetTimer->start();
}

void ConnectionController::onDeviceLost(const QString &message)
{
    showPortClosedDisplay();
    // The wait starts before the message, so the port comes back even while
    // the message is still on screen.
    if (m_options.reconnect)
        m_reconnector.watch();
    QString text = message;
    if (m_lossNote) {
        if (const QString note = m_lossNote(); !note.isEmpty())
            text += QStringLiteral("\r\n\r\n") + note;
    }
    // A device that comes and goes while its message is open adds to the
    // count in that message, not a message of its own.
    (void)m_boxes.show(QStringLiteral("loss"), text, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle(),
                       [](int count) {
                           return count == 1 ? QStringLiteral("and 1 more loss of the port")
                                             : QStringLiteral("and %1 more losses of the port").arg(count);
                       });
}

void ConnectionController::onReopened()
{
    showPortOpenDisplay();
    reportStatus(QStringLiteral("Reconnected to ") + m_port.deviceName());
}

// Qt has turned the mark over; the choice is kept for the next start.
void ConnectionController::setReconnect(bool on)
{
    m_options.reconnect = on;
    if (!on)
        m_reconnector.stop();
    if (const Result r = m_optionsStore.storeReconnect(on); !r)
        reportFailure(m_prompts, r.error());
}
