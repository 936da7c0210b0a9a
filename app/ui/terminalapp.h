#pragma once

#include "base/result.h"
#include "base/terminaloptions.h"
#include "settings/optionsstore.h"
#include "transfer/commlog.h"
#include "transfer/linetraffic.h"
#include "transfer/sessiontap.h"

#include <QObject>
#include <QStringList>
#include <memory>

class Clock;
class CommandController;
class ConnectionController;
class DisplayController;
class LineEvents;
class PlotController;
class Prompts;
class QWidget;
class Receiver;
class ScriptMenu;
class ScriptRunner;
class SerialPort;
class SessionController;
class SessionRecorder;
class SettingsController;
class SettingsStore;
class TransferController;
class ViewController;
class ProtocolController;
class ProtocolTransfers;
class QtTransferPrompts;
class TransferTap;
class frmTerminal;
class frmUserGuide;

// The program: the main window with its parts built from what they use, the
// start-up sequence, About and the shutdown. The port, clock and prompts are
// given, so tests can run the whole program on fakes; so are the settings
// store and the folder of the command file.
class TerminalApp : public QObject
{
    Q_OBJECT
public:
    TerminalApp(SerialPort &port, Clock &clock, Prompts &prompts, SettingsStore &store, const QString &commandFolder);
    ~TerminalApp() override;

    // Runs the start-up sequence; the window is then ready to be shown.
    void startUp();

    // Shutdown from Exit or the close box: waits for the output to drain,
    // closes the port and the log. Returns false when the user called it off.
    bool shutdown();

    // The end on SIGTERM, SIGINT or SIGHUP: as Exit, without any question.
    // The output gets up to shutdownDrainMs to drain (a second signal cuts
    // the wait short), the port closes, the log is written and closed.
    void endWithoutQuestions();

    // Shows the splash window for four seconds; the window stays usable.
    void about();

    // Help > User Guide: the first guide found in the places of
    // setUserGuidePlaces (by default userGuidePlaces()) in a window of its
    // own; a message when there is none.
    void showUserGuide();
    void setUserGuidePlaces(const QStringList &places) { m_guidePlaces = places; }

    // Starts recording the session to path (added to the file when it
    // exists); a failure is reported.
    void record(const QString &path);

signals:
    // The shutdown has closed the port and the log; the program ends.
    void ending();

public:
    frmTerminal *window() const { return m_window.get(); }
    QWidget *splash() const { return m_splash.get(); }
    frmUserGuide *userGuide() const { return m_guide; }
    ConnectionController *connection() const { return m_connection; }
    SessionRecorder *recorder() const { return m_recorder; }
    SessionController *session() const { return m_session; }
    TerminalOptions &options() { return m_options; }
    LineTraffic &traffic() { return m_traffic; }
    Receiver &receiver() { return *m_receiver; }
    ScriptRunner *scripts() const { return m_scripts; }
    PlotController *plot() const { return m_plot; }

    // Failures of the start-up's steps that were carried past.
    const FailureRecord &startUpFailures() const { return m_load; }

    // Longest wait of the shutdown for the output to drain before it asks.
    static constexpr int shutdownDrainMs = 10000;

private:
    SerialPort &m_port;
    Clock &m_clock;
    Prompts &m_prompts;
    SettingsStore &m_store;
    OptionsStore m_optionsStore;
    TerminalOptions m_options;
    CommLog m_log;
    // Where the writers report what they send; the recorder attaches to it
    // while it records.
    SessionTapPoint m_tapPoint;
    // The one road out to the line, and the one road in.
    LineTraffic m_traffic;
    std::unique_ptr<Receiver> m_receiver;
    SessionRecorder *m_recorder = nullptr;
    std::unique_ptr<QtTransferPrompts> m_transferPrompts;
    std::unique_ptr<TransferTap> m_transferTap;
    std::unique_ptr<frmTerminal> m_window;
    std::unique_ptr<QWidget> m_splash;
    // The window's parts; the window owns them.
    ConnectionController *m_connection = nullptr;
    TransferController *m_transfer = nullptr;
    SettingsController *m_settings = nullptr;
    DisplayController *m_display = nullptr;
    ViewController *m_view = nullptr;
    CommandController *m_commands = nullptr;
    LineEvents *m_lineEvents = nullptr;
    SessionController *m_session = nullptr;
    ScriptMenu *m_scriptMenu = nullptr;
    ScriptRunner *m_scripts = nullptr;
    ProtocolTransfers *m_protocols = nullptr;
    ProtocolController *m_protocolController = nullptr;
    PlotController *m_plot = nullptr;
    frmUserGuide *m_guide = nullptr;   // made when first shown; the window owns it
    QStringList m_guidePlaces;
    FailureRecord m_load;
    int m_endRequests = 0;
};
