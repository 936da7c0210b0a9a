#pragma once

#include "serial/bufferedport.h"

#include <QElapsedTimer>
#include <QTimer>

// The built-in "loop://" device: what is written comes back as received data
// at the pace of the configured line (start, data, parity and stop bits per
// byte), so the output queue drains in real time. DTR is wired to DSR and CD,
// RTS to CTS; a break sent is a break received.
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
    Result applyHandshaking(int) override { return Result::success(); }
    Result applyDtr(bool on) override;
    Result applyRts(bool on) override;
    Result applyBreak(bool on) override;
    Result writeDevice(const QByteArray &data) override;
    std::optional<int> deviceOutQueue(QString *) const override { return int(m_line.size()); }
    std::optional<bool> deviceLine(ModemLine line, QString *) const override;

private:
    void pace();
    void restartPacing(const LineSettings &line);

    QByteArray m_line;          // written, not yet arrived
    QTimer m_pacer;
    QElapsedTimer m_since;      // start of the present pacing run
    qint64 m_movedSince = 0;    // bytes moved in the present run
    double m_bytesPerNs = 0;
};
