/*
 * Wires the View menu's actions to the two panes, to the receive pipeline's HEX frame splitter and
 * to the stored options. Each choice the user makes is applied at once, written into the shared
 * TerminalOptions and saved through the store; a failed save is reported through the prompts.
 * showOptions applies the loaded options without saving them again, and the Find window is made on
 * first use.
 */
#include "display/ui/viewcontroller.h"

#include "base/clock.h"
#include "base/failurereport.h"
#include "base/terminaloptions.h"
#include "display/receivepipeline.h"
#include "display/ui/frmfind.h"
#include "display/ui/paneedit.h"
#include "serial/serialport.h"
#include "settings/optionsstore.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>

namespace {

// Listed in the order of the HEX Frames submenu, so a menu index or a stored hexFrames choice
// indexes it directly; that choice must be 0 to 3.
constexpr HexFrameSplitter::Gap gaps[] = {HexFrameSplitter::Gap::Off, HexFrameSplitter::Gap::Chars1_5,
                                          HexFrameSplitter::Gap::Chars3_5, HexFrameSplitter::Gap::Chars10};

// The choices of a submenu exclude each other.
void groupChoices(const std::array<QAction *, 4> &items, QObject *parent)
{
    // The group is parented to the given object, which deletes it; checking one item unchecks the
    // others.
    auto *group = new QActionGroup(parent);
    group->setExclusive(true);
    for (QAction *a : items) {
        a->setCheckable(true);
        group->addAction(a);
    }
}

} // namespace

ViewController::ViewController(const ViewControls &controls, TerminalOptions &options, OptionsStore &store,
                               Prompts &prompts, ReceivePipeline &pipeline, const SerialPort &port,
                               const Clock &clock, QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_options(options),
      m_store(store),
      m_prompts(prompts),
      m_pipeline(pipeline),
      m_port(port),
      m_clock(clock)
{
    // Time of Day is worked out from one reading of the wall clock beside
    // the session clock.
    m_timeTexts.setWallAnchor(m_clock.nowUs(), QDateTime::currentMSecsSinceEpoch() * 1000);
    // Both panes start without times; showOptions then sets the chosen format.
    m_c.txtTxData->setTimestamps(TimestampFormat::Off, &m_timeTexts);
    m_c.txtTerm->setTimestamps(TimestampFormat::Off, &m_timeTexts);

    // triggered fires only from the user or trigger(), not from setChecked, so the marking done in
    // showOptions does not save the options again.
    connect(m_c.mnuAnsiColours, &QAction::triggered, this, [this](bool checked) {
        m_options.ansiColours = checked;
        if (const Result r = m_store.storeAnsiColours(checked); !r)
            reportFailure(m_prompts, r.error());
    });
    connect(m_c.mnuUtf8, &QAction::triggered, this, [this](bool checked) {
        setUtf8(checked);
        if (const Result r = m_store.storeUtf8(checked); !r)
            reportFailure(m_prompts, r.error());
    });
    groupChoices(m_c.mnuTimestamps, this);
    for (int i = 0; i < 4; ++i) {
        // The index i is used as the TimestampFormat value, so the menu order must match the
        // enum's order.
        connect(m_c.mnuTimestamps[i], &QAction::triggered, this, [this, i] {
            setTimestamps(TimestampFormat(i));
            if (const Result r = m_store.storeTimestamps(TimestampFormat(i)); !r)
                reportFailure(m_prompts, r.error());
        });
    }
    groupChoices(m_c.mnuHexFrames, this);
    for (int i = 0; i < 4; ++i) {
        connect(m_c.mnuHexFrames[i], &QAction::triggered, this, [this, i] {
            setHexFrames(i);
            if (const Result r = m_store.storeHexFrames(i); !r)
                reportFailure(m_prompts, r.error());
        });
    }
    connect(m_c.mnuFind, &QAction::triggered, this, [this] { find(true); });
    connect(m_c.findPrevious, &QAction::triggered, this, [this] { find(false); });
    // A port that opens starts the time since connecting and a new HEX row,
    // at the port's speed.
    connect(m_c.mnuOpen, &QAction::toggled, this, [this](bool open) {
        // toggled also fires when the mark is set in code, so each change to open restarts the
        // times; a close does nothing.
        if (!open)
            return;
        m_timeTexts.connected(m_clock.nowUs());
        followLine();
    });
}

void ViewController::showOptions()
{
    m_c.mnuAnsiColours->setChecked(m_options.ansiColours);
    m_c.mnuUtf8->setChecked(m_options.utf8);
    // setChecked does not run the triggered handlers, so each option is applied directly here.
    setUtf8(m_options.utf8);
    m_c.mnuTimestamps[int(m_options.timestamps)]->setChecked(true);
    setTimestamps(m_options.timestamps);
    m_c.mnuHexFrames[m_options.hexFrames]->setChecked(true);
    setHexFrames(m_options.hexFrames);
}

void ViewController::setTimestamps(TimestampFormat format)
{
    // Worked out before the options change: the handler runs when times turn on or off, or when
    // the pane's format differs from the new one, since either can change the column width.
    const bool changed = (format == TimestampFormat::Off) != (m_options.timestamps == TimestampFormat::Off)
                         || m_c.txtTerm->timestamps() != format;
    m_options.timestamps = format;
    m_c.txtTxData->setTimestamps(format, &m_timeTexts);
    m_c.txtTerm->setTimestamps(format, &m_timeTexts);
    // The width is read after the pane already has the new format.
    if (changed && m_timeColumnHandler)
        m_timeColumnHandler(m_c.txtTerm->timeColumnWidth());
}

// Both panes read the text they hold afresh; the next received bytes are
// read the new way.
void ViewController::setUtf8(bool on)
{
    m_options.utf8 = on;
    m_c.txtTxData->pane().setUtf8(on);
    m_c.txtTerm->pane().setUtf8(on);
}

void ViewController::setHexFrames(int choice)
{
    m_options.hexFrames = choice;
    m_pipeline.frames().setGap(gaps[choice]);
    // A new gap setting starts the splitter afresh.
    followLine();
}

void ViewController::followLine()
{
    // The splitter takes the port's current line settings, then starts a new frame.
    m_pipeline.frames().setLine(m_port.properties().line());
    m_pipeline.frames().reset();
}

// Shows the Find window; with something to look for, finds the next hit (or
// the one before).
void ViewController::find(bool forward)
{
    // Made once and then kept; the window given in the controls owns it.
    if (!m_find)
        m_find = new frmFind(*m_c.txtTerm, *m_c.txtTxData, m_options, m_c.window);
    m_find->show();
    m_find->raise();
    if (forward)
        m_find->findNext();
    else
        m_find->findPrevious();
}
