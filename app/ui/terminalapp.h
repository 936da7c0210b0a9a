#pragma once

#include "app/appcontext.h"
#include "base/result.h"

#include <QObject>
#include <memory>

class frmTerminal;
class QWidget;
class ConnectionController;
class CommEventHandler;
class CommandController;
class DisplayController;

// The program: the main window with its parts wired together, the start-up
// sequence, About and the shutdown. The port, clock and prompts are given,
// so tests can run the whole program on fakes.
class TerminalApp : public QObject
{
    Q_OBJECT
public:
    TerminalApp(SerialPort &port, Clock &clock, Prompts &prompts);
    ~TerminalApp() override;

    // Runs the start-up sequence; the window is then ready to be shown.
    void startUp();

    // Shutdown from Exit or the close box: waits for the output to drain,
    // closes the port and the log. Returns false when the user called it off.
    bool shutdown();

    // Shows the splash window for four seconds; the window stays usable.
    void about();

signals:
    // The shutdown has closed the port and the log; the program ends.
    void ending();

public:
    frmTerminal *window() const { return m_window.get(); }
    QWidget *splash() const { return m_splash.get(); }
    AppContext &context() { return m_ctx; }
    ConnectionController *connection() const { return m_connection; }

    // Failures of the start-up's steps that were carried past.
    const FailureRecord &startUpFailures() const { return m_load; }

private:
    AppContext m_ctx;
    std::unique_ptr<frmTerminal> m_window;
    std::unique_ptr<QWidget> m_splash;
    ConnectionController *m_connection = nullptr;
    CommEventHandler *m_commEvents = nullptr;
    CommandController *m_commands = nullptr;
    DisplayController *m_display = nullptr;
    FailureRecord m_load;
};
