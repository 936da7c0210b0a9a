#pragma once

#include "app/systemclock.h"
#include "commands/clocktimer.h"
#include "commands/commandtable.h"
#include "commands/portscriptline.h"
#include "commands/scriptengine.h"
#include "commands/senderscriptcommands.h"
#include "display/paneinterfaces.h"
#include "serial/deviceport.h"
#include "transfer/sessionrecorder.h"
#include "transfer/sessiontap.h"

// A script engine on a real serial device (a pseudo-terminal) and the real
// clock. A small adapter stands in for the program's receiving side: it
// hands each block the port reads, and each line event, to the engine, and
// to the session record while one is taken. The script's bytes are recorded
// as typed ones.
struct ScriptOnPort
{
    class ShownBytes : public SentRenderer
    {
    public:
        void renderSent(const QByteArray &text) override { shown += text; }
        QByteArray shown;
    };

    class Outcomes : public ScriptHost
    {
    public:
        void scriptNote(const QString &text, const ScriptPlace &) override { notes.append(text); }
        void scriptPrint(const QString &) override {}
        void scriptChangedPort(bool) override {}
        void scriptEnded(const ScriptOutcome &outcome) override { ends.append(outcome); }
        QStringList notes;
        QList<ScriptOutcome> ends;
    };

    class RecordedLine : public ScriptLine
    {
    public:
        RecordedLine(ScriptLine &line, const SessionTapPoint &tap) : m_line(line), m_tap(tap) {}
        Result send(const QByteArray &bytes, const ScriptPlace &from) override
        {
            const Result r = m_line.send(bytes, from);
            if (r)
                m_tap->sent(bytes, SendCause::key());
            return r;
        }

    private:
        ScriptLine &m_line;
        const SessionTapPoint &m_tap;
    };

    SystemClock clock;
    ClockTimer timer{clock};
    DevicePort port;
    ShownBytes shown;
    CommandTable table;
    SessionTapPoint tap;
    SessionRecorder recorder{port, clock, tap};
    PortScriptLine portLine{port, clock, shown};
    RecordedLine line{portLine, tap};
    SenderScriptCommands commands{table, port, clock, shown};
    Outcomes host;
    ScriptEngine engine{port, clock, timer, line, commands, host};
    QByteArray received;

    explicit ScriptOnPort(const QString &device) : port(device)
    {
        QObject::connect(&port, &SerialPort::commNotification, &engine, [this](int code) {
            if (code == SerialPort::EvReceive) {
                const QByteArray block = port.input();
                received += block;
                tap->received(block);
                engine.received(block);
            } else {
                engine.lineEvent(code);
            }
        });
    }
};
