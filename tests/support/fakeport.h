#pragma once

#include "serial/serialport.h"

#include <QList>
#include <QSet>
#include <functional>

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
    QByteArray input() override;
    QString deviceName() const override { return QStringLiteral("fake"); }
    QString devicePath() const override { return openedPath; }
    bool deviceIsBack() const override { return deviceBack; }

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

    // Operations that fail with the given message while set (a property
    // change fails after its value was checked): "open", "close",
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

    // While true, written bytes wait for room (as at a full pty); they count
    // in the output queue too.
    bool holdRoom = false;
    int held = 0;             // bytes waiting for room
    void makeRoom() { held = 0; }

    // Modem lines reported by the holding queries; nothing = not available.
    std::optional<bool> cd, cts, dsr, ri;

    // The device vanishes: the port closes and deviceLost follows.
    void loseDevice(const QString &message);
    // The connection breaks, as a network port's does: writes fail at once
    // with writeError while the port, still open, closes itself through the
    // event loop with message. With byWrite, only the next write finds the
    // break, and the closing is queued from there.
    void breakConnection(const QString &writeError, const QString &message, bool byWrite = false);
    bool lossComing() const override { return m_open && !m_breakError.isEmpty(); }
    // What devicePath() and deviceIsBack() report.
    QString openedPath;
    bool deviceBack = false;

    // Runs inside setPortOpen(true) before the port counts as open, while
    // opening() is true: an opening that waits and serves events.
    std::function<void()> duringOpen;
    bool opening() const override { return m_opening; }

    int openCount = 0;
    int closeCount = 0;

protected:
    Result applyProperty(Property which, const PortProperties &next) override;
    Result writeData(const QByteArray &data) override;
    std::optional<int> queuedOutput(QString *error) const override;
    std::optional<bool> lineState(ModemLine line, QString *error) const override;
    int heldOutput() const override { return held; }
    bool closedByLoss() const override { return m_lost; }

private:
    Result failIf(const char *op) const;
    void raiseReceiveIfDue();

    bool m_open = false;
    bool m_lost = false;
    QString m_breakError;
    bool m_opening = false;
    QString m_breakMessage;     // the close a write is to queue
    void closeBroken();
    QByteArray m_inbox;
    bool m_receivePending = false;
};
