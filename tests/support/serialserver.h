#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <termios.h>

// A serial line served over the network, for one test: socat makes a pty
// pair with links in a temporary folder ("dev" and "far"), and ser2net,
// with a YAML configuration written there, serves "dev" on 127.0.0.1 at a
// free port, with remote port control (RFC 2217) or raw. The test plays the
// device on "far". Both processes are stopped by their process ids when the
// object goes, so tests can run side by side.
class SerialServer
{
public:
    enum class Mode { Rfc2217, Raw };
    // With a null modem, the pty ser2net serves has modem lines: DTR drives
    // DSR and CD, RTS drives CTS, so ser2net can set them and notify their
    // changes (it looks at them once a second).
    enum class Lines { None, NullModem };

    explicit SerialServer(Mode mode, Lines lines = Lines::None);
    ~SerialServer();
    SerialServer(const SerialServer &) = delete;
    SerialServer &operator=(const SerialServer &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    // Why the server could not be started.
    const QString &error() const { return m_error; }

    // "rfc2217://127.0.0.1:PORT" or "socket://127.0.0.1:PORT".
    QString url() const;
    quint16 port() const { return m_port; }
    // The pty end ser2net serves.
    QString devicePath() const { return m_dir.filePath(QStringLiteral("dev")); }

    // The device's end of the line, non-blocking.
    int farFd() const { return m_far; }
    bool write(const QByteArray &data);
    QByteArray read(int count, int timeoutMs = 3000);
    QByteArray readAll(int timeoutMs = 200);

    // The line settings ser2net has put on the served end.
    bool deviceTermios(termios *t) const;

    // Stops ser2net alone, as a server that goes away.
    void stopServer();
    qint64 serverPid() const { return m_ser2net.processId(); }

    // A free TCP port on 127.0.0.1 at this moment.
    static quint16 freePort();

private:
    bool startLine();
    bool startServer();
    bool listening(qint64 pid) const;

    Mode m_mode;
    Lines m_lines;
    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_ser2net;
    quint16 m_port = 0;
    int m_far = -1;
    QString m_error;
};
