#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

// Another program, "sleep", that lives until the object goes (it is stopped
// by its own process id). Given a device, it holds it open as its standard
// input, as a terminal program would; without one it only runs, for a lock
// file to name it.
class HolderProcess
{
public:
    explicit HolderProcess(const QString &device = QString())
    {
        if (device.isEmpty())
            m_process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        else
            m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60 < \"$0\""), device});
        if (!m_process.waitForStarted())
            return;
        // The shell opens the device and then becomes sleep.
        QElapsedTimer t;
        t.start();
        while (program() != QLatin1String("sleep") && t.elapsed() < 5000)
            QThread::msleep(5);
    }
    ~HolderProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    HolderProcess(const HolderProcess &) = delete;
    HolderProcess &operator=(const HolderProcess &) = delete;

    bool isRunning() const { return program() == QLatin1String("sleep"); }
    qint64 pid() const { return m_process.processId(); }

private:
    QString program() const
    {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid()));
        return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    }

    QProcess m_process;
};
