#pragma once

#include <QProcess>
#include <QString>

// The portholder program (portholder.cpp) started for one test: another
// process that opens a device as the terminal does. It is stopped by its
// process id when the object goes.
class PortHolder
{
public:
    enum class Loop { Serving, Stuck };

    explicit PortHolder(const QString &device, Loop loop = Loop::Serving)
    {
        QStringList args{device};
        if (loop == Loop::Stuck)
            args << QStringLiteral("--stuck");
        m_process.start(QStringLiteral(VELMORA_PORTHOLDER), args);
        if (!m_process.waitForStarted(5000))
            return;
        // Its first line says how the opening went; a failure's message may
        // take more lines.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_first = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (m_first.startsWith(QLatin1String("failed"))) {
            m_process.waitForFinished(5000);
            m_first = (m_first + QLatin1Char('\n') + QString::fromLocal8Bit(m_process.readAll())).trimmed();
        }
    }
    ~PortHolder()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;

    bool isOpen() const { return m_first.startsWith(QLatin1String("open ")); }
    // The lock file it holds; empty when the opening failed.
    QString lockFile() const { return isOpen() ? m_first.mid(5) : QString(); }
    // Everything it said, for a failure's message.
    QString said() const { return m_first; }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // Ends it as a logout would, and waits until it has gone.
    bool stop()
    {
        m_process.terminate();
        return m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QString m_first;
};
