#pragma once

#include "base/result.h"
#include "commands/commandslot.h"

#include <QString>
#include <array>

// The ten command slots in two copies: the working set, which the Tx button
// sends and the editor's Temp buttons change, and the saved set, which the
// command file holds. Also the two selections, PRESS and RELEASE, each a slot
// number 1 to 10, independent of each other.
class CommandTable
{
public:
    static constexpr int slotCount = 10;
    static constexpr int linesPerSlot = 8;
    static constexpr int fileLines = slotCount * linesPerSlot;

    // Every name and text empty, identifiers "$" and "~": what a slot holds
    // when the command file does not give it a value.
    static CommandSlot defaultSlot();

    // The command file lives in folder. A table given no folder keeps no
    // file: a load finds none, and a save fails.
    explicit CommandTable(const QString &folder = QString());

    // Slots are numbered 1 to 10.
    CommandSlot &working(int slot) { return m_working.at(slot - 1); }
    const CommandSlot &working(int slot) const { return m_working.at(slot - 1); }
    CommandSlot &saved(int slot) { return m_saved.at(slot - 1); }
    const CommandSlot &saved(int slot) const { return m_saved.at(slot - 1); }

    int pressIndex() const { return m_pressIndex; }
    int releaseIndex() const { return m_releaseIndex; }
    int index(CommandKind k) const { return k == CommandKind::Press ? m_pressIndex : m_releaseIndex; }
    // The working slot of the selected command of that kind.
    CommandSlot &selected(CommandKind k) { return working(index(k)); }

    // Both selections back to slot 1, as every run starts.
    void resetIndices() { m_pressIndex = m_releaseIndex = 1; }

    // Step one selection with wrap-around: 10 up gives 1, 1 down gives 10.
    void stepIndexUp(CommandKind k);
    void stepIndexDown(CommandKind k);

    void copySavedToWorking() { m_working = m_saved; }

    // How reading the command file went.
    struct LoadResult
    {
        enum Outcome { Loaded, Missing, Unreadable, Short } outcome = Loaded;
        int linesRead = 0;   // lines taken from the file, at most 80
        QString error;       // why the file could not be read
    };

    // Reads "transmit.dat" in the folder into the saved set and copies it
    // over the working set. Fields the file does not give (a
    // missing, unreadable or short file) take the defaults. Lines after the
    // 80th are not read.
    LoadResult loadCommandFile();

    // Writes the saved set to "transmit.dat" in the folder: a new file
    // written beside the old one and renamed over it, so that a failed
    // save leaves the old file as it was. A line break in a command text is
    // written as the command's hex identifier with "0D" or "0A".
    Result saveCommandFile();

    // Whether one command's fields can be written to the file, one field per
    // line: a line break can only stand in a command text whose hex
    // identifier is one character.
    static Result checkStorable(const CommandSlot &slot, CommandKind kind, int slotNumber);

    // Where loads and saves go: "transmit.dat" in the folder; the path is
    // empty for a table given no folder.
    static QString commandFileName();
    QString commandFilePath() const;
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    std::array<CommandSlot, slotCount> m_working;
    std::array<CommandSlot, slotCount> m_saved;
    int m_pressIndex = 1;
    int m_releaseIndex = 1;
};
