#pragma once

#include "plot/ui/plotcontrols.h"

#include <QObject>
#include <QPointer>
#include <memory>

class Clock;
class PlotFeed;
class Prompts;
class Receiver;
class SerialPort;
class SettingsStore;
class frmPlot;
struct TerminalOptions;

// View > Plot...: opens the plot window for the window's port, fed from the
// road in. The plot watches the received blocks from the moment it opens to
// the moment its window closes, after the taps that take bytes (a file
// transfer's are not plotted); closing it lets its rows go.
class PlotController : public QObject
{
    Q_OBJECT
public:
    // Where the plot stands among the receiver's taps.
    static constexpr int tapOrder = 300;

    PlotController(const PlotControls &controls, Receiver &receiver, const SerialPort &port, const Clock &clock,
                   Prompts &prompts, const TerminalOptions &options, SettingsStore &store, QObject *parent = nullptr);
    ~PlotController() override;

    // Opens the window, or brings it to the front.
    void open();
    frmPlot *window() const;
    PlotFeed *feed() const { return m_feed.get(); }

private:
    void closed();

    PlotControls m_c;
    Receiver &m_receiver;
    const SerialPort &m_port;
    const Clock &m_clock;
    Prompts &m_prompts;
    const TerminalOptions &m_options;
    SettingsStore &m_store;
    std::unique_ptr<PlotFeed> m_feed;
    QPointer<frmPlot> m_window;
};
