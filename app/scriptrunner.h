#pragma once

#include "commands/clocktimer.h"
#include "commands/portscriptline.h"
#include "commands/scriptengine.h"
#include "commands/senderscriptcommands.h"
#include "display/receivetap.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class Clock;
class CommandTable;
class LineTraffic;
class PortDisplay;
class Prompts;
class Receiver;
class SentRenderer;
class SerialPort;
class SessionTapPoint;
class SettingsStore;

// What the window shows of scripts; its script menu and status panel.
class ScriptView
{
public:
    virtual ~ScriptView() = default;
    // Stop Script enabled and the script panel shown while a script runs.
    virtual void showRunning(bool running) = 0;
    // The script panel's text: the script's name and its line.
    virtual void showPlace(const QString &text) = 0;
    // The most recent scripts, the latest first.
    virtual void showRecent(const QStringList &paths) = 0;
};

// Runs scripts in the window: Run Script, Stop Script and the recent list.
// The engine reads what the receiver hands on at Receiver::scriptOrder and
// the port's line events; it sends on the one road out, so what typing and
// the Tx button send meanwhile keeps its own source in the record. A
// script's end is reported once, from the event loop, never from inside the
// read that ended it.
class ScriptRunner : public QObject, public ReceiveTap, public ScriptHost
{
    Q_OBJECT
public:
    // The number of recent scripts kept in the settings store.
    static constexpr int recentCount = 5;
    // How often the script panel follows the running script's line.
    static constexpr int placeRefreshMs = 100;

    ScriptRunner(ScriptView &view, SerialPort &port, Clock &clock, LineTraffic &traffic, SentRenderer &renderer,
                 const CommandTable &table, Receiver &receiver, PortDisplay &display, Prompts &prompts,
                 SettingsStore &store, const SessionTapPoint &tap, QObject *parent = nullptr);
    ~ScriptRunner() override;

    // Run Script...: asks for a file and runs it.
    void chooseAndRun();
    // Runs the script at path; nothing while a script runs already.
    void run(const QString &path);
    // One of the recent scripts, 0 the latest.
    void runRecent(int index);
    void stop();

    bool running() const { return m_engine.running(); }
    QStringList recent() const { return m_recent; }
    ScriptEngine &engine() { return m_engine; }

    QByteArray take(const QByteArray &block) override;

    void scriptNote(const QString &text, const ScriptPlace &from) override;
    void scriptPrint(const QString &text) override;
    void scriptChangedPort(bool open) override;
    void scriptEnded(const ScriptOutcome &outcome) override;

private:
    void remember(const QString &path);
    void showEnd(const ScriptOutcome &outcome, const QString &name);

    ScriptView &m_view;
    SerialPort &m_port;
    Receiver &m_receiver;
    PortDisplay &m_display;
    Prompts &m_prompts;
    SettingsStore &m_store;
    const SessionTapPoint &m_tap;
    ClockTimer m_timer;
    PortScriptLine m_line;
    SenderScriptCommands m_commands;
    ScriptEngine m_engine;
    QTimer m_placeTimer;
    QStringList m_recent;
};
