/*
 * Ties the script engine to the window. A run makes the path absolute, puts it first in the recent
 * list, adds the runner as a receive tap so that received blocks reach the engine, and starts a
 * timer that keeps the script panel on the engine's status text. The engine calls back through the
 * host methods. scriptEnded undoes what run set up and queues the outcome message. The recent list
 * is read from the store once and rewritten in full on each run.
 */
#include "app/scriptrunner.h"

#include "base/portdisplay.h"
#include "base/prompts.h"
#include "base/settingsstore.h"
#include "display/receiver.h"
#include "serial/serialport.h"
#include "transfer/sessiontap.h"

#include <QFileInfo>

namespace {

QString recentKey(int i)
{
    // Keys are numbered from 1: index 0 gives Scripts/Recent1 and index 4 gives Scripts/Recent5.
    return QStringLiteral("Scripts/Recent%1").arg(i + 1);
}

} // namespace

ScriptRunner::ScriptRunner(ScriptView &view, SerialPort &port, Clock &clock, LineTraffic &traffic,
                           SentRenderer &renderer, const CommandTable &table, Receiver &receiver,
                           PortDisplay &display, Prompts &prompts, SettingsStore &store, const SessionTapPoint &tap,
                           QObject *parent)
    : QObject(parent),
      m_view(view),
      m_port(port),
      m_receiver(receiver),
      m_display(display),
      m_prompts(prompts),
      m_store(store),
      m_tap(tap),
      m_timer(clock),
      m_line(traffic, clock, renderer),
      m_commands(table, traffic, clock, renderer, tap),
      m_engine(port, clock, m_timer, m_line, m_commands, *this)
{
    for (int i = 0; i < recentCount; ++i) {
        const QString path = m_store.text(recentKey(i));
        // Empty and repeated entries are skipped, so stored a, empty, a, b gives the list a, b.
        if (!path.isEmpty() && !m_recent.contains(path))
            m_recent << path;
    }
    m_placeTimer.setInterval(placeRefreshMs);
    connect(&m_placeTimer, &QTimer::timeout, this, [this] { m_view.showPlace(m_engine.statusText()); });
    // Line events and errors; received blocks come through the receiver.
    connect(&m_port, &SerialPort::commNotification, this, [this](int code) {
        // Received and sent events are left out; received data already reaches the engine through
        // take.
        if (code != SerialPort::EvReceive && code != SerialPort::EvSend && m_engine.running())
            m_engine.lineEvent(code);
    });
    m_view.showRunning(false);
    m_view.showRecent(m_recent);
}

ScriptRunner::~ScriptRunner()
{
    // Removing the tap here means a runner destroyed mid-script does not stay a tap of the
    // receiver.
    m_receiver.removeTap(*this);
}

void ScriptRunner::chooseAndRun()
{
    if (m_engine.running())
        return;
    const std::optional<QString> path =
        m_prompts.openFile(QStringLiteral("Run Script"), QStringLiteral("Lua Scripts (*.lua)|*.lua|All Files (*.*)|*.*"));
    if (path && !path->isEmpty())
        run(*path);
}

void ScriptRunner::run(const QString &path)
{
    if (m_engine.running())
        return;
    // The list and the store hold absolute paths, so one script reached by two relative paths
    // makes one entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    remember(absolute);
    // The tap goes in before the engine starts, so bytes received from the script's first step on
    // reach it.
    m_receiver.addTap(*this, Receiver::scriptOrder);
    m_view.showRunning(true);
    m_view.showPlace(QFileInfo(absolute).fileName());
    m_placeTimer.start();
    // An end at once (a missing file, a syntax error) has been reported
    // through scriptEnded already.
    if (!m_engine.start(absolute))
        return;
    if (m_engine.running())
        m_view.showPlace(m_engine.statusText());
}

void ScriptRunner::runRecent(int index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < m_recent.size())
        run(m_recent.at(index));
}

void ScriptRunner::stop()
{
    m_engine.stop();
}

QByteArray ScriptRunner::take(const QByteArray &block)
{
    m_engine.received(block);
    // The block goes back unchanged, so the receiver passes on what came in.
    return block;
}

void ScriptRunner::scriptNote(const QString &text, const ScriptPlace &from)
{
    // A note goes to the session record, with the script's place, and to the status line; a print
    // goes to the status line only.
    m_tap->lineEvent(scriptNoteCode, scriptNoteText(text, from), false);
    m_display.reportStatus(text);
}

void ScriptRunner::scriptPrint(const QString &text)
{
    m_display.reportStatus(text);
}

void ScriptRunner::scriptChangedPort(bool open)
{
    if (open)
        m_display.showPortOpenDisplay();
    else
        m_display.showPortClosedDisplay();
}

void ScriptRunner::scriptEnded(const ScriptOutcome &outcome)
{
    m_receiver.removeTap(*this);
    m_placeTimer.stop();
    m_view.showRunning(false);
    m_view.showPlace(QString());
    const QString name = QFileInfo(m_engine.scriptPath()).fileName();
    // The message waits for the event loop: the end may come from inside a
    // read of the port or a command's pause.
    QMetaObject::invokeMethod(this, [this, outcome, name] { showEnd(outcome, name); }, Qt::QueuedConnection);
}

void ScriptRunner::showEnd(const ScriptOutcome &outcome, const QString &name)
{
    // Passed and Stopped only go to the status line; Failed and Error raise a message box.
    switch (outcome.kind) {
    case ScriptOutcome::Kind::Passed:
        m_display.reportStatus(outcome.message.isEmpty() ? QStringLiteral("Script %1 passed").arg(name)
                                                         : QStringLiteral("Script %1 passed: %2").arg(name, outcome.message));
        break;
    case ScriptOutcome::Kind::Stopped:
        m_display.reportStatus(QStringLiteral("Script %1 stopped").arg(name));
        break;
    case ScriptOutcome::Kind::Failed:
        m_prompts.message(outcome.message.isEmpty() ? QStringLiteral("Script %1 failed.").arg(name)
                                                    : QStringLiteral("Script %1 failed: %2").arg(name, outcome.message),
                          Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
        break;
    case ScriptOutcome::Kind::Error:
        // A lost port has said so in its own message.
        if (!outcome.portLost)
            m_prompts.message(outcome.message, Prompts::Icon::Error, Prompts::Buttons::Ok, applicationTitle());
        break;
    }
}

void ScriptRunner::remember(const QString &path)
{
    // Running an existing path again moves it to the front: with a, b, c, running b gives b, a, c.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > recentCount)
        m_recent.removeLast();
    // Every key up to recentCount is written or removed, so a shorter list leaves no old entries
    // in the store.
    for (int i = 0; i < recentCount; ++i) {
        if (i < m_recent.size())
            m_store.setText(recentKey(i), m_recent.at(i));
        else
            m_store.remove(recentKey(i));
    }
    // A store that cannot be written keeps the list for this run; the store
    // reports its own trouble when the program's settings are saved.
    (void)m_store.write();
    m_view.showRecent(m_recent);
}
