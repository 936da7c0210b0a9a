#pragma once

#include "serial/serialport.h"

#include <QList>
#include <QSet>

// A SerialPort for tests: it records every write, raises any notification,
// refuses chosen settings or operations, and can hold its output undrained.
class FakePort : public SerialPort
{
    Q_OBJECT
public:
    explicit FakePort(QObject *parent = nullptr);

    // --- SerialPort
    bool portOpen() const override { return m_open; }
    Result setPortOpen(bool open) override;
    int commPort() const override { return m_commPort; }
    Result setCommPort(int number) override;
    QString settings() const override { return m_settings; }
    Result setSettings(const QString &settings) override;
    int handshaking() const override { return m_handshaking; }
    Result setHandshaking(int value) override;
    bool dtrEnable() const override { return m_dtr; }
    Result setDtrEnable(bool on) override;
    bool rtsEnable() const override { return m_rts; }
    Result setRtsEnable(bool on) override;
    bool breakState() const override { return m_break; }
    Result setBreak(bool on) override;
    bool nullDiscard() const override { return m_nullDiscard; }
    Result setNullDiscard(bool on) override;
    QString parityReplace() const override { return m_parityReplace; }
    Result setParityReplace(const QString &text) override;
    int inputLen() const override { return m_inputLen; }
    Result setInputLen(int value) override;
    int rThreshold() const override { return m_rThreshold; }
    Result setRThreshold(int value) override;
    int sThreshold() const override { return m_sThreshold; }
    Result setSThreshold(int value) override;
    int inputMode() const override { return m_inputMode; }
    Result setInputMode(int value) override;
    int inBufferSize() const override { return m_inBufferSize; }
    Result setInBufferSize(int value) override;
    int outBufferSize() const override { return m_outBufferSize; }
    Result setOutBufferSize(int value) override;
    QByteArray input() override;
    Result output(const QByteArray &data) override;
    std::optional<int> outBufferCount(QString *error = nullptr) const override;
    std::optional<bool> cdHolding(QString *error = nullptr) const override;
    std::optional<bool> ctsHolding(QString *error = nullptr) const override;
    std::optional<bool> dsrHolding(QString *error = nullptr) const override;
    QString deviceName() const override { return QStringLiteral("fake"); }

    // --- Test controls
    // Every output() call that succeeded, in order (empty writes included).
    QList<QByteArray> writes;
    // Every output() call, with the time of fakeNowMs at the call, if set.
    QList<qint64> writeTimes;
    const qint64 *clockMs = nullptr;   // where writeTimes reads the time from

    // All bytes written, joined.
    QByteArray written() const;

    // Raise a notification now (queued through the event loop).
    void raise(int code) { raiseCommEvent(code); }
    // Queue received bytes and raise the receive notification.
    void receive(const QByteArray &data);

    // Operations that fail with the given message while set: "open", "close",
    // "settings", "commport", "handshaking", "output", "dtr", "break",
    // "inputlen", "rthreshold", "sthreshold", "parityreplace", "nulldiscard",
    // "outbuffercount".
    QHash<QString, QString> failures;
    // Settings texts that setSettings() refuses.
    QSet<QString> refusedSettings;

    // While true, written bytes stay in the output queue.
    bool holdOutput = false;
    int queued = 0;           // bytes in the output queue
    void drain() { queued = 0; }

    // Modem lines reported by the holding queries; nothing = not available.
    std::optional<bool> cd, cts, dsr;

    // The device vanishes: the port closes and deviceLost follows.
    void loseDevice(const QString &message);

    int openCount = 0;
    int closeCount = 0;

private:
    Result failIf(const char *op) const;

    bool m_open = false;
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_break = false;
    bool m_nullDiscard = false;
    QString m_parityReplace = QStringLiteral("?");
    int m_inputLen = 0;
    int m_rThreshold = 1;
    int m_sThreshold = 0;
    int m_inputMode = 0;
    int m_inBufferSize = 1024;
    int m_outBufferSize = 512;
    QByteArray m_inbox;
};
