#pragma once

#include "commands/scriptinterfaces.h"

#include <QObject>
#include <QTimer>

class Clock;

// A ScriptTimer on the program's clock: a Qt timer set for the time left,
// which looks at the clock when it fires and waits on for the rest when it
// came early, so the call is never before its moment.
class ClockTimer : public QObject, public ScriptTimer
{
    Q_OBJECT
public:
    explicit ClockTimer(Clock &clock, QObject *parent = nullptr);

    void start(qint64 deadlineNs, std::function<void()> fire) override;
    void cancel() override;

private:
    void arm();

    Clock &m_clock;
    QTimer m_timer;
    qint64 m_deadlineNs = 0;
    std::function<void()> m_fire;
};
