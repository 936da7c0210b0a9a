#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into
// a Qt signal delivered through the event loop, so the program can end the
// way Exit does instead of dying with its port and log open. The handler
// itself only writes the signal's number to a pipe.
//
// One instance at a time; while it lives it owns those three signals, and
// gives them back their former handlers when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the signals could not be caught (no pipe).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // Once for each signal caught, with its number.
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
