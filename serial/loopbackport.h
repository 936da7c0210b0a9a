#pragma once

#include "serial/bufferedport.h"

#include <QElapsedTimer>
#include <QTimer>

// The built-in "loop://" device: what is written comes back as received data
// at the pace of the configured line (start, data, parity and stop bits per
// byte), so the output queue drains in real time. DTR is wired to DSR and CD,
// RTS to CTS; a break sent is a break received.
//
// Like a driver, the line takes at most the output buffer's size
// (OutBufferSize) of bytes that have not arrived yet; the rest waits in the
// port for room.
//
// With RTS/CTS flow control (Handshaking 2 or 3) the port drives RTS itself,
// as a driver does: raised while fewer received bytes wait for input() than
// the input buffer holds, lowered when it is full. The lowered line holds the
// output, which goes on, with nothing lost, once input() has made room.
class LoopbackPort : public BufferedPort
{
    Q_OBJECT
public:
    explicit LoopbackPort(QObject *parent = nullptr);
    ~LoopbackPort() override;

    static QString deviceUrl() { return QStringLiteral("loop://"); }
    QString deviceName() const override { return deviceUrl(); }

protected:
    Result openDevice() override;
    void closeDevice() override;
    Result applyLine(const LineSettings &line) override;
    Result applyHandshaking(int value) override;
    Result applyDtr(bool on) override;
    Result applyRts(bool on) override;
    Result applyBreak(bool on) override;
    Result writeDevice(QByteArrayView data, qsizetype *taken) override;
    std::optional<int> deviceOutQueue(QString *) const override { return int(m_line.size()); }
    std::optional<bool> deviceLine(ModemLine line, QString *) const override;
    void inputTaken() override;

private:
    bool rtsLine() const;
    void pace();
    void restartPacing(const LineSettings &line);

    QByteArray m_line;          // written, not yet arrived
    QTimer m_pacer;
    QElapsedTimer m_since;      // start of the present pacing run
    qint64 m_movedSince = 0;    // bytes moved in the present run
    double m_bytesPerNs = 0;
    bool m_rtsFlow = false;     // Handshaking 2 or 3
    bool m_stopped = false;        // output stopped by a lowered CTS
};
