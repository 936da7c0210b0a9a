#pragma once

#include <QByteArray>

// Which of a slot's two commands: the one sent when the Tx button goes down,
// or the one sent when it comes up.
enum class CommandKind { Press, Release };

// One numbered slot: a PRESS command and a RELEASE command, each with a name,
// the text that is sent, and its hex and time-delay identifiers. Texts are
// 8-bit, one byte per character, of any length.
struct CommandSlot
{
    QByteArray pressHexId;
    QByteArray pressDelayId;
    QByteArray releaseHexId;
    QByteArray releaseDelayId;
    QByteArray pressName;
    QByteArray pressText;
    QByteArray releaseName;
    QByteArray releaseText;

    // The four fields of one command, for code that treats both alike.
    QByteArray &name(CommandKind k) { return k == CommandKind::Press ? pressName : releaseName; }
    QByteArray &text(CommandKind k) { return k == CommandKind::Press ? pressText : releaseText; }
    QByteArray &hexId(CommandKind k) { return k == CommandKind::Press ? pressHexId : releaseHexId; }
    QByteArray &delayId(CommandKind k) { return k == CommandKind::Press ? pressDelayId : releaseDelayId; }
    const QByteArray &name(CommandKind k) const { return const_cast<CommandSlot *>(this)->name(k); }
    const QByteArray &text(CommandKind k) const { return const_cast<CommandSlot *>(this)->text(k); }
    const QByteArray &hexId(CommandKind k) const { return const_cast<CommandSlot *>(this)->hexId(k); }
    const QByteArray &delayId(CommandKind k) const { return const_cast<CommandSlot *>(this)->delayId(k); }

    bool operator==(const CommandSlot &) const = default;
};
