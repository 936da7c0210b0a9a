/*
 * Keeps one plot window and its PlotFeed alive together. open() creates the feed before the window
 * that reads it, taps the feed into the receiver and places the window; later calls only bring the
 * window forward. When the window object is destroyed, closed() untaps and frees the feed, so rows
 * are kept only while a window exists.
 */
#include "plot/ui/plotcontroller.h"

#include "display/receiver.h"
#include "plot/plotfeed.h"
#include "plot/plotsettings.h"
#include "plot/ui/frmplot.h"
#include "serial/serialport.h"

#include <QAction>
#include <QScreen>
#include <QWidget>

PlotController::PlotController(const PlotControls &controls, Receiver &receiver, const SerialPort &port,
                               const Clock &clock, Prompts &prompts, const TerminalOptions &options,
                               SettingsStore &store, QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_receiver(receiver),
      m_port(port),
      m_clock(clock),
      m_prompts(prompts),
      m_options(options),
      m_store(store)
{
    connect(m_c.mnuPlot, &QAction::triggered, this, &PlotController::open);
}

PlotController::~PlotController()
{
    if (m_feed)
        m_receiver.removeTap(*m_feed);
    delete m_window.data();
}

frmPlot *PlotController::window() const
{
    return m_window.data();
}

void PlotController::open()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    m_feed = std::make_unique<PlotFeed>(m_clock, m_options);
    m_window = new frmPlot(*m_feed, m_clock, m_prompts, m_store, PlotSettings::defaultSection(), m_c.window);
    m_window->setWindowTitle(QStringLiteral("Plot - Com%1").arg(m_port.commPort()));
    // Reacting to destruction rather than to closing frees the feed only once the window can no
    // longer read it.
    connect(m_window, &QObject::destroyed, this, &PlotController::closed);
    // The one place the plot subscribes to the road in.
    m_receiver.addTap(*m_feed, tapOrder);
    // Beside the main window, where the screen has room.
    if (m_c.window) {
        const QRect main = m_c.window->frameGeometry();
        QPoint at(main.right() + 8, main.top());
        if (const QScreen *screen = m_c.window->screen()) {
            const QRect room = screen->availableGeometry();
            // Example: screen right edge 1919, main window ending at 1500, plot 600 wide: 1508 +
            // 600 passes 1919, so x becomes 1319; the max keeps a wide window from starting left
            // of the screen.
            if (at.x() + m_window->width() > room.right())
                at.setX(std::max(room.left(), room.right() - m_window->width()));
        }
        m_window->move(at);
    }
    m_window->show();
}

void PlotController::closed()
{
    if (!m_feed)
        return;
    m_receiver.removeTap(*m_feed);
    m_feed.reset();
}
