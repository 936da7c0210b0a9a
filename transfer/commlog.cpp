#include "transfer/commlog.h"

#include "base/prompts.h"
#include "transfer/logstatedisplay.h"

#include <QFileInfo>

CommLog::CommLog(Prompts &prompts) : m_prompts(prompts)
{
}

CommLog::~CommLog() = default;

void CommLog::openLog()
{
    QString path;
    Prompts::Answer answer;
    do {
        const std::optional<QString> chosen = m_prompts.openFile(
            QStringLiteral("Open Communications Log File"), QStringLiteral("Log Files (*.LOG)|*.log|All Files (*.*)|*.*"));
        if (!chosen)
            return;
        path = *chosen;
        answer = Prompts::Answer::No;
        if (QFileInfo(path).isFile())
            answer = m_prompts.message(QStringLiteral("Replace existing file - ") + path + QStringLiteral("?"),
                                       Prompts::Icon::Question, Prompts::Buttons::YesNoCancel, applicationTitle());
    } while (answer == Prompts::Answer::Cancel);

    QFile file(path);
    if (answer == Prompts::Answer::Yes && !file.remove()) {
        report(file.errorString());
        return;
    }
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(path);
    // Unbuffered: every block reaches the file, or fails, while its write runs.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const QString error = m_file.errorString();
        report(error);
        if (m_display)
            m_display->showNoLog();
        return;
    }
    ++m_session;
    m_size = m_file.size();
    if (m_display)
        m_display->showLogOpen(QFileInfo(path).fileName());
}

void CommLog::closeLog()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_display)
        m_display->showNoLog();
}

Result CommLog::write(QByteArrayView bytes, qint64 *written)
{
    if (written)
        *written = 0;
    if (!m_file.isOpen())
        return Result::failure(QStringLiteral("No log file is open"));
    if (bytes.isEmpty())
        return Result::success();
    const qint64 n = m_file.write(bytes.data(), bytes.size());
    if (n == bytes.size()) {
        m_size += n;
        if (written)
            *written = n;
        return Result::success();
    }
    // A write that stopped part way (a full disk) may have put some bytes in
    // an ordinary file; they count as written so a retry does not repeat them.
    qint64 done = n > 0 ? n : 0;
    if (!m_file.isSequential())
        done = qBound<qint64>(0, m_file.size() - m_size, bytes.size());
    m_size += done;
    if (written)
        *written = done;
    const QString error = m_file.errorString();
    m_file.unsetError();
    return Result::failure(error);
}

void CommLog::report(const QString &error)
{
    m_prompts.message(error, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}
