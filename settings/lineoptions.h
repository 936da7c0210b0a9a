#pragma once

class Prompts;
class SerialPort;

// The RS232 menu's line options acting on the port: the buffer numbers, the
// parity replacement, DTR, break, null discarding and the modem-line queries.
// Check items are given the mark Qt has already set for the click and return
// the mark to show, which is the port's state read back.
class LineOptions
{
public:
    enum class Number { InputLen, RThreshold, SThreshold };
    enum class Line { CD, CTS, DSR };

    LineOptions(SerialPort &port, Prompts &prompts);

    // Asks for a new value with the present one as default text. An empty
    // answer changes nothing; otherwise the number the answer starts with,
    // rounded half to even, is assigned. Failures are reported.
    void numberEntry(Number which);

    // Asks for a character; its first character becomes the replacement,
    // an empty answer (a cancel too) clears it.
    void parityReplace();

    // DTR inverted; returns DTR as the port reports it.
    bool toggleDtr();

    // The break signal follows the "Turn Off Break/Frame Msg" mark.
    bool setBreakFrame(bool checked);

    // Received zero bytes are dropped while checked.
    bool setNullDiscard(bool checked);

    // Shows "CTSHolding = True" and the like, or why the line cannot be read.
    void query(Line line);

private:
    SerialPort &m_port;
    Prompts &m_prompts;
};
