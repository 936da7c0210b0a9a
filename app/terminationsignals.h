#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into
// a Qt signal delivered through the event loop, so the program can end the
// way Exit does instead of dying with its port and log open. The handler
// itself only writes the signal's number to a pipe.
//
// A signal that comes while the loop has not yet read the one before means
// the user-interface thread is stuck (an open or a write that does not
// return): the handler then removes the lock files of the open devices
// (HeldLocks) and ends the program at once, with the status 128 + the
// signal's number.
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
