#include "app/ui/connectioncontroller.h"

#include "app/appcontext.h"
#include "base/clock.h"
#include "app/commevents.h"
#include "app/ui/clickableimage.h"
#include "app/ui/frmterminal.h"
#include "base/prompts.h"
#include "serial/serialport.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

ConnectionController::ConnectionController(frmTerminal *window, AppContext &ctx)
    : QObject(window), m_window(window), m_ctx(ctx)
{
    ctx.portDisplay = this;
    m_window->timer1()->setTimerType(Qt::PreciseTimer);
    connect(m_window->timer1(), &QTimer::timeout, this, &ConnectionController::connectTimerTick);
    connect(m_window->timer2(), &QTimer::timeout, this, &ConnectionController::statusTimerTick);
    connect(m_window->menuItem(QStringLiteral("mnuOpen")), &QAction::triggered, this, &ConnectionController::togglePort);
    connect(m_window->imgConnected(), &ClickableImage::clicked, this, &ConnectionController::togglePort);
    connect(m_window->imgNotConnected(), &ClickableImage::clicked, this, &ConnectionController::togglePort);
    connect(ctx.port, &SerialPort::deviceLost, this, &ConnectionController::onDeviceLost);
}

void ConnectionController::togglePort()
{
    SerialPort &port = *m_ctx.port;
    const Result r = port.setPortOpen(!port.portOpen());
    if (!r)
        m_ctx.prompts->message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
    const bool open = port.portOpen();
    m_window->menuItem(QStringLiteral("mnuOpen"))->setChecked(open);
    m_window->menuItem(QStringLiteral("mnuSendText"))->setEnabled(open);
    m_window->toolbarButton(QStringLiteral("TransmitTextFile"))->setEnabled(open);
    // The message box above let other handlers run: read the state again.
    if (port.portOpen()) {
        showOpenRows(true);
        startConnectTimer();
    } else {
        showOpenRows(false);
        stopConnectTimer();
    }
}

void ConnectionController::showOpenRows(bool open)
{
    m_window->menuItem(QStringLiteral("mnuDial"))->setEnabled(true);
    m_window->toolbarButton(QStringLiteral("DialPhoneNumber"))->setEnabled(true);
    m_window->menuItem(QStringLiteral("mnuHangUp"))->setEnabled(open);
    m_window->toolbarButton(QStringLiteral("HangUpPhone"))->setEnabled(open);
    m_window->showConnectedPicture(open);
    setSettingsPanel(open ? QStringLiteral("Settings: ") + m_ctx.port->settings() : QStringLiteral("Settings: "));
}

void ConnectionController::showPortOpenDisplay()
{
    m_window->menuItem(QStringLiteral("mnuOpen"))->setChecked(true);
    m_window->menuItem(QStringLiteral("mnuSendText"))->setEnabled(true);
    m_window->toolbarButton(QStringLiteral("TransmitTextFile"))->setEnabled(true);
    showOpenRows(true);
    startConnectTimer();
}

void ConnectionController::showPortClosedDisplay()
{
    m_window->menuItem(QStringLiteral("mnuOpen"))->setChecked(false);
    m_window->menuItem(QStringLiteral("mnuSendText"))->setEnabled(false);
    m_window->toolbarButton(QStringLiteral("TransmitTextFile"))->setEnabled(false);
    showOpenRows(false);
    stopConnectTimer();
}

void ConnectionController::startConnectTimer()
{
    m_connectStartMs = m_ctx.clock->nowMs();
    m_window->timer1()->start();
}

void ConnectionController::stopConnectTimer()
{
    m_window->timer1()->stop();
    m_window->statusPanel(QStringLiteral("ConnectTime"))->clear();
}

void ConnectionController::connectTimerTick()
{
    // Ticks come within a few milliseconds of each whole second; rounding
    // keeps an early tick from showing the second before.
    const qint64 elapsedMs = m_ctx.clock->nowMs() - m_connectStartMs;
    m_window->statusPanel(QStringLiteral("ConnectTime"))->setText(formatConnectTime((elapsedMs + 500) / 1000));
}

void ConnectionController::statusTimerTick()
{
    setStatusPanel(QStringLiteral("Status: "));
    m_window->timer2()->stop();
}

void ConnectionController::setStatusPanel(const QString &text)
{
    m_window->statusPanel(QStringLiteral("Status"))->setText(text);
}

void ConnectionController::setSettingsPanel(const QString &text)
{
    m_window->statusPanel(QStringLiteral("Settings"))->setText(text);
}

void ConnectionController::reportStatus(const QString &message)
{
    setStatusPanel(QStringLiteral("Status: ") + message);
    startStatusReset();
}

void ConnectionController::startStatusReset()
{
    m_window->timer2()->start();
}

void ConnectionController::onDeviceLost(const QString &message)
{
    showPortClosedDisplay();
    m_ctx.prompts->message(message, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}
