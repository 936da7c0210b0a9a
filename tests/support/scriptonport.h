#pragma once

#include "app/systemclock.h"
#include "commands/clocktimer.h"
#include "commands/commandtable.h"
#include "commands/portscriptline.h"
#include "commands/scriptengine.h"
#include "commands/senderscriptcommands.h"
#include "display/paneinterfaces.h"
#include "serial/deviceport.h"
#include "transfer/linetraffic.h"
#include "transfer/sessionrecorder.h"
#include "transfer/sessiontap.h"

// A script engine on a real serial device (a pseudo-terminal) and the real
// clock. A small adapter stands in for the program's receiving side: it
// hands each block the port reads, and each line event, to the engine, and
// to the session record while one is taken. The script's bytes are recorded
// with the script's file and line.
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

    SystemClock clock;
    ClockTimer timer{clock};
    DevicePort port;
    ShownBytes shown;
    CommandTable table;
    SessionTapPoint tap;
    SessionRecorder recorder{port, clock, tap};
    LineTraffic traffic{port, tap};
    PortScriptLine line{traffic, clock, shown};
    SenderScriptCommands commands{table, traffic, clock, shown};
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
