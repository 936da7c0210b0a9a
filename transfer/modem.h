#pragma once

#include <QObject>

class Clock;
class LineTraffic;
class PortDisplay;
class Prompts;

// Drives a modem on the line with its text commands: Dial sends the tone-dial
// command for a number the user types, opening the port first when needed;
// Hang Up sends the hang-up command, pulses DTR, closes the port and shows the
// port-closed display. Neither waits for the modem's answer: replies arrive as
// received data.
class Modem : public QObject
{
    Q_OBJECT
public:
    // The commands go out through traffic, which records them as dialling
    // and hanging up.
    Modem(LineTraffic &traffic, Clock &clock, Prompts &prompts, PortDisplay &portDisplay, QObject *parent = nullptr);

    // Longest wait for the hang-up command to leave before the port closes.
    static constexpr int hangUpDrainLimitMs = 1000;

    void dial();
    void hangUp();

signals:
    // The Hang Up item and its toolbar button.
    void hangUpEnabledChanged(bool enabled);

private:
    LineTraffic &m_traffic;
    Clock &m_clock;
    Prompts &m_prompts;
    PortDisplay &m_portDisplay;
};
