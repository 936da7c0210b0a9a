#pragma once

#include "readfile.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

// The Python test device (fakedevice.py) on a pseudo-terminal of its own:
// started with the given options, ready once it has printed its link, and
// stopped by its process id. With a transcript, what it received and sent
// can be read back.
class FakeDevice
{
public:
    explicit FakeDevice(const QStringList &options = {}, bool transcript = false)
    {
        m_link = m_dir.filePath(QStringLiteral("device"));
        QStringList args{QStringLiteral(VELMORA_FAKEDEVICE), QStringLiteral("--link"), m_link};
        if (transcript) {
            m_transcript = m_dir.filePath(QStringLiteral("transcript"));
            args << QStringLiteral("--transcript") << m_transcript;
        }
        args << options;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), args);
        if (!m_process.waitForStarted(10000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_ready = m_process.readLine().trimmed() == "ready " + m_link.toLocal8Bit();
    }
    ~FakeDevice() { stop(); }
    FakeDevice(const FakeDevice &) = delete;
    FakeDevice &operator=(const FakeDevice &) = delete;

    bool isReady() const { return m_ready; }
    QString link() const { return m_link; }
    // The pseudo-terminal the link leads to.
    QString devicePath() const { return QFile::symLinkTarget(m_link); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

    // Every byte the device received, and sent (with a transcript only).
    QByteArray received() const { return readFile(m_transcript + QStringLiteral(".rx")); }
    QByteArray sent() const { return readFile(m_transcript + QStringLiteral(".tx")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_link;
    QString m_transcript;
    bool m_ready = false;
};
