#pragma once

#include "base/prompts.h"
#include "commands/commandsender.h"
#include "commands/commandtable.h"
#include "commands/scriptinterfaces.h"

class Clock;
class LineTraffic;
class SentRenderer;

// Command texts and slots for a script, sent by a CommandSender of their own
// over a copy of the table: the same scanning, pauses and waits as the Tx
// button's, for any slot whatever the selection shows. What the sender
// would ask in a message box is returned as the failure instead, for the
// script to report once.
class SenderScriptCommands : public ScriptCommands
{
public:
    // Slots are read from table's working set when they are sent. A slot's
    // steps and bytes are reported through tap as the slot's.
    SenderScriptCommands(const CommandTable &table, LineTraffic &traffic, Clock &clock, SentRenderer &renderer,
                         const SessionTapPoint &tap = SessionTapPoint::none());

    Result sendText(const QByteArray &text, const QByteArray &hexId, const QByteArray &delayId,
                    const ScriptPlace &from) override;
    Result press(int slot, const ScriptPlace &from) override;
    Result release(int slot, const ScriptPlace &from) override;

private:
    // Answers every question with OK and keeps its text.
    class HeldMessages : public Prompts
    {
    public:
        Answer message(const QString &text, Icon, Buttons, const QString &) override
        {
            last = text;
            return Answer::Ok;
        }
        QString input(const QString &, const QString &, const QString &) override { return QString(); }
        std::optional<QString> openFile(const QString &, const QString &) override { return std::nullopt; }
        void beep() override {}
        QString last;
    };

    Result run(CommandSender &sender, CommandKind kind);
    static void select(CommandTable &table, CommandKind kind, int slot);

    const CommandTable &m_table;
    HeldMessages m_messages;
    CommandTable m_texts;     // slot 1 holds the text being sent
    CommandTable m_slots;     // a copy of the working set, the slot selected
    CommandSender m_textSender;
    CommandSender m_slotSender;
};
