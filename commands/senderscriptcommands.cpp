/*
 * Sends a script's command texts and slots through two CommandSenders of its own. A text goes into
 * slot 1 of a private table and is sent as a PRESS. A slot is first copied from the shared table's
 * working set into a second private table and selected there, so the shared table's selection does
 * not move. Each send clears the held message first, and a message raised during the send becomes
 * the failure.
 */
#include "commands/senderscriptcommands.h"

SenderScriptCommands::SenderScriptCommands(const CommandTable &table, LineTraffic &traffic, Clock &clock,
                                           SentRenderer &renderer, const SessionTapPoint &tap)
    : m_table(table),
      m_textSender(m_texts, traffic, clock, m_messages, renderer),
      m_slotSender(m_slots, traffic, clock, m_messages, renderer, tap)
{
}

void SenderScriptCommands::select(CommandTable &table, CommandKind kind, int slot)
{
    // Steps up until the index equals slot, so it relies on stepping up reaching that slot.
    while (table.index(kind) != slot)
        table.stepIndexUp(kind);
}

Result SenderScriptCommands::run(CommandSender &sender, CommandKind kind)
{
    // Cleared so that a message left by an earlier send is not taken as this send's failure.
    m_messages.last.clear();
    if (kind == CommandKind::Press)
        sender.sendPressCommand();
    else
        sender.sendReleaseCommand();
    if (!m_messages.last.isEmpty())
        return Result::failure(m_messages.last);
    return Result::success();
}

Result SenderScriptCommands::sendText(const QByteArray &text, const QByteArray &hexId, const QByteArray &delayId,
                                      const ScriptPlace &)
{
    CommandSlot &slot = m_texts.working(1);
    slot.pressText = text;
    slot.pressHexId = hexId;
    slot.pressDelayId = delayId;
    return run(m_textSender, CommandKind::Press);
}

Result SenderScriptCommands::press(int slot, const ScriptPlace &)
{
    m_slots.working(slot) = m_table.working(slot);
    select(m_slots, CommandKind::Press, slot);
    return run(m_slotSender, CommandKind::Press);
}

Result SenderScriptCommands::release(int slot, const ScriptPlace &)
{
    m_slots.working(slot) = m_table.working(slot);
    select(m_slots, CommandKind::Release, slot);
    return run(m_slotSender, CommandKind::Release);
}
