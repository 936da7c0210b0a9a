/*
 * Connects the Record Session, Stop Recording and Session menu items to a SessionRecorder and a
 * Session window built over the recorder's history. recordSession asks for a record file, checks
 * it and hands the path to the recorder. The recorder's recordingChanged signal then updates the
 * Stop item and the window's recording line, and its failures are shown as warnings.
 */
#include "transfer/ui/sessioncontroller.h"

#include "base/failurereport.h"
#include "base/prompts.h"
#include "transfer/sessionrecorder.h"
#include "transfer/ui/frmsession.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

SessionController::SessionController(const SessionControls &controls, SessionRecorder &recorder, Prompts &prompts,
                                     QObject *parent)
    : QObject(parent),
      m_c(controls),
      m_recorder(recorder),
      m_prompts(prompts),
      m_window(new frmSession(recorder.history(), prompts, controls.window))
{
    connect(m_c.mnuRecordSession, &QAction::triggered, this, &SessionController::recordSession);
    connect(m_c.mnuStopRecording, &QAction::triggered, this, [this] { m_recorder.stop(); });
    connect(m_c.mnuSession, &QAction::triggered, this, &SessionController::showSession);
    connect(&m_recorder, &SessionRecorder::recordingChanged, this, &SessionController::showRecordingState);
    connect(&m_recorder, &SessionRecorder::failed, this, [this](const QString &message) {
        m_prompts.message(message, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
    });
    connect(m_c.hex, &QRadioButton::toggled, m_window, &frmSession::setHexDisplay);
    // toggled fires only on a change, so the window is set to the current display mode here once.
    m_window->setHexDisplay(m_c.hex->isChecked());
    // Sets the Stop item and the window's recording line for the state the recorder is already in.
    showRecordingState(m_recorder.recording());
}

void SessionController::recordSession()
{
    // The loop asks again after a folder is picked or after Cancel on the replace question;
    // closing the file prompt ends it.
    for (;;) {
        const std::optional<QString> path = m_prompts.openFile(
            QStringLiteral("Record Session"), QStringLiteral("Session Records (*.JSONL)|*.jsonl|All Files (*.*)|*.*"));
        if (!path)
            return;
        if (QFileInfo(*path).isDir()) {
            reportFailure(m_prompts, QStringLiteral("\"%1\" is a folder.").arg(*path));
            continue;
        }
        if (QFileInfo::exists(*path)) {
            const auto answer = m_prompts.message(QStringLiteral("Replace existing file - ") + *path + QStringLiteral("?"),
                                                  Prompts::Icon::Question, Prompts::Buttons::YesNoCancel,
                                                  applicationTitle());
            if (answer == Prompts::Answer::Cancel)
                continue;
            // Yes deletes the old file first and a failed delete ends the command. No goes on to
            // record without deleting it.
            if (answer == Prompts::Answer::Yes) {
                QFile file(*path);
                if (!file.remove()) {
                    reportFailure(m_prompts, file.errorString());
                    return;
                }
            }
        }
        record(*path);
        return;
    }
}

void SessionController::record(const QString &path)
{
    // The recorder's own error is shown when it cannot start.
    if (const Result r = m_recorder.start(path); !r)
        reportFailure(m_prompts, r.error());
}

void SessionController::showSession()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SessionController::showRecordingState(bool recording)
{
    m_c.mnuStopRecording->setEnabled(recording);
    // There are three texts: recording to a path; not recording with no record yet, when the path
    // is empty; and not recording with the last record's path.
    m_window->setRecordingText(recording ? QStringLiteral("Recording to %1").arg(QDir::toNativeSeparators(m_recorder.path()))
                               : m_recorder.path().isEmpty()
                                   ? QStringLiteral("Not recording: File > Record Session... starts a record.")
                                   : QStringLiteral("Not recording. The last record: %1")
                                         .arg(QDir::toNativeSeparators(m_recorder.path())));
}
