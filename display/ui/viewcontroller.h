#pragma once

#include "display/linetimetext.h"
#include "display/ui/viewcontrols.h"

#include <QObject>
#include <functional>

class Clock;
class frmFind;
class OptionsStore;
class Prompts;
class ReceivePipeline;
class SerialPort;
struct TerminalOptions;

// Joins the View menu to the panes: ANSI Colours, UTF-8, the time column and the
// HEX frames. Each choice goes into the options, where the receive path
// reads it, and into the options store for the next start.
class ViewController : public QObject
{
    Q_OBJECT
public:
    ViewController(const ViewControls &controls, TerminalOptions &options, OptionsStore &store, Prompts &prompts,
                   ReceivePipeline &pipeline, const SerialPort &port, const Clock &clock, QObject *parent = nullptr);

    // Shows the options as they stand (after they were read at start-up).
    void showOptions();

    // Runs when the time column comes or goes, so the window can make room
    // for it: the extra width of each pane in pixels.
    void setTimeColumnHandler(std::function<void(int width)> handler) { m_timeColumnHandler = std::move(handler); }

    const LineTimeText &timeTexts() const { return m_timeTexts; }
    // The Find window, once opened.
    frmFind *findWindow() const { return m_find; }

private:
    void setTimestamps(TimestampFormat format);
    void setUtf8(bool on);
    void setHexFrames(int choice);
    void followLine();
    void find(bool forward);

    ViewControls m_c;
    TerminalOptions &m_options;
    OptionsStore &m_store;
    Prompts &m_prompts;
    ReceivePipeline &m_pipeline;
    const SerialPort &m_port;
    const Clock &m_clock;
    LineTimeText m_timeTexts;
    std::function<void(int)> m_timeColumnHandler;
    frmFind *m_find = nullptr;
};
