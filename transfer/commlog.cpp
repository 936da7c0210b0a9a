#include "transfer/commlog.h"

#include "base/prompts.h"
#include "transfer/logstatedisplay.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Waiting bytes are written in pieces of this size.
constexpr qint64 writePiece = 64 * 1024;

// Opens path for appending without waiting for anything: a named pipe that
// no program reads from would otherwise hold the window until one does.
// Once open, writes wait as they do for any file.
Result openForAppending(const QString &path, QFile *file)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat st{};
        if (::stat(name.constData(), &st) == 0) {
            if (S_ISFIFO(st.st_mode) && error == ENXIO)
                return Result::failure(QStringLiteral("it is a named pipe that no program is reading from. Start the "
                                                      "program that reads it, then open the log again"));
            if (S_ISDIR(st.st_mode))
                return Result::failure(QStringLiteral("it is a folder"));
            if (S_ISSOCK(st.st_mode))
                return Result::failure(QStringLiteral("it is a socket, not a file"));
        }
        return Result::failure(QString::fromLocal8Bit(std::strerror(error)));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        ::close(fd);
        return Result::failure(QString::fromLocal8Bit(std::strerror(error)));
    }
    // Unbuffered: every block reaches the file, or fails, while its write runs.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const QString error = file->errorString();
        ::close(fd);
        return Result::failure(error);
    }
    return Result::success();
}

} // namespace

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
        report(QStringLiteral("The log file %1 could not be replaced: %2. No log is open.").arg(path, file.errorString()));
        return;
    }
    if (m_file.isOpen())
        close(true);
    m_path = path;
    if (const Result opened = openForAppending(path, &m_file); !opened) {
        report(QStringLiteral("The log file %1 could not be opened: %2. No log is open.").arg(path, opened.error()));
        if (m_display)
            m_display->showNoLog();
        return;
    }
    ++m_session;
    m_size = m_file.size();
    m_waiting.clear();
    if (m_display)
        m_display->showLogOpen(QFileInfo(path).fileName());
}

void CommLog::closeLog()
{
    close(true);
}

void CommLog::closeLogQuietly()
{
    close(false);
}

void CommLog::close(bool tell)
{
    if (m_file.isOpen()) {
        // Whatever waits gets one more try, without a question.
        while (!m_waiting.isEmpty()) {
            qint64 written = 0;
            const Result r = write(m_waiting.front(writePiece), &written);
            m_waiting.drop(written);
            if (!r)
                break;
        }
        const qint64 unwritten = m_waiting.size() + m_waiting.lost();
        const QString path = m_path;
        m_file.close();
        m_waiting.clear();
        if (tell && unwritten > 0)
            report(QStringLiteral("The log file %1 was closed; %2 bytes received were not written to it.")
                       .arg(path, QString::number(unwritten)));
    }
    if (m_display)
        m_display->showNoLog();
}

void CommLog::setWaitingMemoryLimit(qint64 bytes)
{
    m_waiting.setMemoryLimit(bytes);
}

void CommLog::append(QByteArrayView block)
{
    if (!m_file.isOpen() || block.isEmpty())
        return;
    if (m_waiting.isEmpty() && !m_asking) {
        qint64 written = 0;
        if (write(block, &written))
            return;
        block = block.sliced(written);
    }
    m_waiting.append(block);
    // The question under way writes it after the blocks before it.
    if (!m_asking)
        writeWaiting();
}

void CommLog::writeWaiting()
{
    // The question lets other handlers run: the log may be closed, or closed
    // and another one opened, before the user answers. The answer then acts
    // on nothing: the close has dealt with what waited for that log.
    const quint64 session = m_session;
    while (!m_waiting.isEmpty()) {
        qint64 written = 0;
        const Result r = write(m_waiting.front(writePiece), &written);
        m_waiting.drop(written);
        if (r)
            continue;
        m_asking = true;
        const Prompts::Answer answer = m_prompts.message(
            QStringLiteral("The log file %1 could not be written: %2.\r\n"
                           "The log stays open, and %3 bytes received wait to be written to it. "
                           "Retry writes them in the order they came; Cancel closes the log without them.")
                .arg(m_path, r.error())
                .arg(m_waiting.size()),
            Prompts::Icon::Error, Prompts::Buttons::RetryCancel, applicationTitle());
        m_asking = false;
        if (!m_file.isOpen())
            return;
        if (m_session != session) {
            // What waits now came for the log opened meanwhile.
            writeWaiting();
            return;
        }
        if (answer == Prompts::Answer::Retry)
            continue;
        const qint64 unwritten = m_waiting.size() + m_waiting.lost();
        const QString path = m_path;
        m_waiting.clear();
        m_file.close();
        if (m_display)
            m_display->showNoLog();
        report(QStringLiteral("The log file %1 was closed; %2 bytes received were not written to it.")
                   .arg(path, QString::number(unwritten)));
        return;
    }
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
