#pragma once

#include "transfer/ui/sessioncontrols.h"

#include <QObject>
#include <QString>

class Prompts;
class SessionRecorder;
class frmSession;

// Plugs the session record into the main window: Record Session... asks for
// the file (replace or add to an existing one), Stop Recording ends it, and
// Session... shows the Session window, whose bytes follow the display mode.
// A record that stops because it cannot be written is reported here.
class SessionController : public QObject
{
    Q_OBJECT
public:
    SessionController(const SessionControls &controls, SessionRecorder &recorder, Prompts &prompts,
                      QObject *parent = nullptr);

    // Record Session...: the file dialog, then the recording.
    void recordSession();
    // Starts recording to path at once, adding to a file that exists; a
    // failure is reported.
    void record(const QString &path);
    void showSession();

    frmSession *sessionWindow() const { return m_window; }

private:
    void showRecordingState(bool recording);

    SessionControls m_c;
    SessionRecorder &m_recorder;
    Prompts &m_prompts;
    frmSession *m_window;
};
