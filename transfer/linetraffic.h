#pragma once

#include "base/result.h"
#include "transfer/sessiontap.h"

#include <QByteArray>
#include <QObject>
#include <optional>

class Clock;
class SerialPort;

// The one road out to the line. Every writer (typed keys, commands, Send
// File, Dial and Hang Up, scripts, transfer protocols) hands its bytes here
// with their cause: they are written to the port and, when the write worked,
// recorded with that cause through the session tap. What is shown of them,
// and how a failure is reported, stays with the writer.
class LineTraffic : public QObject
{
    Q_OBJECT
public:
    explicit LineTraffic(SerialPort &port, const SessionTapPoint &tap = SessionTapPoint::none(),
                         QObject *parent = nullptr);

    // With a clock, each write that works is timed by one reading of it,
    // which the record gets and the writer too, for the left pane: the two
    // then agree to the microsecond.
    void setClock(const Clock *clock) { m_clock = clock; }

    // Writes bytes (also none: an empty write is still a write that can
    // fail) and records them; returns the port's answer. When the write
    // worked and there is a clock, *clockUs (if given) gets the time the
    // bytes were recorded with; otherwise it is left empty.
    Result send(const QByteArray &bytes, const SendCause &cause, std::optional<qint64> *clockUs = nullptr);

    // The port the bytes go to, for what writers ask about it: whether it is
    // open, how much it still holds, whether its device was lost.
    SerialPort &port() const { return m_port; }
    // Where the record is taken, for writers that report more than bytes.
    const SessionTapPoint &tap() const { return m_tap; }

signals:
    // Bytes that have just gone out, after they were recorded: for parts that
    // follow everything sent without writing themselves.
    void sent(const QByteArray &bytes, const SendCause &cause);

private:
    SerialPort &m_port;
    const SessionTapPoint &m_tap;
    const Clock *m_clock = nullptr;
};
