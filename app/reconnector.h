#pragma once

#include <QObject>
#include <QTimer>

class Clock;
class SerialPort;

// "Reconnect Automatically": after the port lost its device, opens it again
// with the same settings once the same device is back under the same path.
// It looks every tickMs while it waits. An opening that fails while the
// device is there (its node made but its group not yet set, another service
// probing it) is tried again after a pause that doubles from firstRetryMs
// up to lastRetryMs. It gives up only when stopped, or when the port opens
// by another way or changes its number.
class Reconnector : public QObject
{
    Q_OBJECT
public:
    Reconnector(SerialPort &port, Clock &clock, QObject *parent = nullptr);

    static constexpr int tickMs = 100;
    static constexpr int firstRetryMs = 200;
    static constexpr int lastRetryMs = 2000;

    // Starts waiting for the device the port has just lost.
    void watch();
    // Stops waiting.
    void stop();
    bool isWatching() const { return m_watching; }

    // One look: opens the port when the device is back and an attempt is
    // due. Run by the timer; tests run it after moving their clock.
    void tick();

signals:
    // The port is open again.
    void reopened();

private:
    SerialPort &m_port;
    Clock &m_clock;
    QTimer m_timer;
    bool m_watching = false;
    int m_number = 0;       // the port number whose device went away
    qint64 m_dueMs = 0;     // no attempt before this time
    int m_retryMs = 0;      // the pause after the last failed attempt
};
