#include "commands/commandtable.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// The slot's fields in the order of their lines in the file.
constexpr QByteArray CommandSlot::*fileOrder[CommandTable::linesPerSlot] = {
    &CommandSlot::pressHexId,  &CommandSlot::pressDelayId, &CommandSlot::releaseHexId, &CommandSlot::releaseDelayId,
    &CommandSlot::pressName,   &CommandSlot::pressText,    &CommandSlot::releaseName,  &CommandSlot::releaseText,
};

const QByteArray lineEnd("\r\n");

bool hasLineBreak(const QByteArray &field)
{
    return field.contains('\r') || field.contains('\n');
}

QString kindName(CommandKind k)
{
    return k == CommandKind::Press ? QStringLiteral("PRESS") : QStringLiteral("RELEASE");
}

// A command text with its line breaks rewritten so that it stays on one line
// and the sender, scanning it with the same identifiers, writes the same
// bytes at the same moments. The text is walked the way the sender walks it:
// a line break that is sent as a byte becomes the hex identifier with "0D" or
// "0A"; one that only serves as a hex digit or a pause digit (where it counts
// as 0) becomes a "0". Digits are chosen so that none reads as the time-delay
// identifier where the sender compares with it.
QByteArray escapeLineBreaks(const QByteArray &text, char hexId, const QByteArray &delayId)
{
    const auto isDelay = [&](char c) { return delayId.size() == 1 && delayId.at(0) == c; };
    const char zero = isDelay('0') ? 'G' : '0';
    const char cr = isDelay('D') ? 'd' : 'D';
    const char lf = isDelay('A') ? 'a' : 'A';
    const auto argument = [&](char c) { return c == '\r' || c == '\n' ? zero : c; };

    QByteArray out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text.at(i);
        const bool hex = c == hexId;
        if (c == '\r')
            out.append(hexId).append('0').append(cr);
        else if (c == '\n')
            out.append(hexId).append('0').append(lf);
        else
            out.append(c);
        qsizetype next = i;
        if (hex) {
            for (qsizetype p = i + 1; p <= i + 2 && p < n; ++p)
                out.append(argument(text.at(p)));
            next = i + 2;
        }
        if (next < n && isDelay(text.at(next))) {
            if (next + 1 < n)
                out.append(argument(text.at(next + 1)));
            next += 1;
        }
        i = next;
    }
    return out;
}

} // namespace

CommandSlot CommandTable::defaultSlot()
{
    CommandSlot s;
    s.pressHexId = s.releaseHexId = "$";
    s.pressDelayId = s.releaseDelayId = "~";
    return s;
}

CommandTable::CommandTable(const QString &folder) : m_folder(folder)
{
    m_saved.fill(defaultSlot());
    m_working = m_saved;
}

void CommandTable::stepIndexUp(CommandKind k)
{
    int &index = k == CommandKind::Press ? m_pressIndex : m_releaseIndex;
    index = index < slotCount ? index + 1 : 1;
}

void CommandTable::stepIndexDown(CommandKind k)
{
    int &index = k == CommandKind::Press ? m_pressIndex : m_releaseIndex;
    index = index > 1 ? index - 1 : slotCount;
}

QString CommandTable::commandFileName()
{
    return QStringLiteral("transmit.dat");
}

QString CommandTable::commandFilePath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).absoluteFilePath(commandFileName());
}

CommandTable::LoadResult CommandTable::loadCommandFile()
{
    LoadResult result;
    m_saved.fill(defaultSlot());

    QFile file(commandFilePath());
    QByteArray content;
    if (m_folder.isEmpty() || !file.exists()) {
        result.outcome = LoadResult::Missing;
    } else if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = LoadResult::Unreadable;
        result.error = file.errorString();
    } else {
        content = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            result.outcome = LoadResult::Unreadable;
            result.error = file.errorString();
            content.clear();
        }
    }

    // Lines end in CR LF; a bare LF is taken as a line end too, so that a file
    // edited with another tool still loads. Text after the last line end is a
    // last line of its own.
    qsizetype pos = 0;
    while (pos < content.size() && result.linesRead < fileLines) {
        qsizetype end = content.indexOf('\n', pos);
        if (end < 0)
            end = content.size();
        QByteArray line = content.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        CommandSlot &slot = m_saved.at(result.linesRead / linesPerSlot);
        slot.*fileOrder[result.linesRead % linesPerSlot] = line;
        ++result.linesRead;
        pos = end + 1;
    }
    if (result.outcome == LoadResult::Loaded && result.linesRead < fileLines)
        result.outcome = LoadResult::Short;

    copySavedToWorking();
    return result;
}

Result CommandTable::checkStorable(const CommandSlot &slot, CommandKind kind, int slotNumber)
{
    const QString which = QStringLiteral("%1 command of slot %2").arg(kindName(kind)).arg(slotNumber);
    if (hasLineBreak(slot.text(kind)) && slot.hexId(kind).size() != 1)
        return Result::failure(QStringLiteral("The %1 holds a line break, which can be saved only as a hex value. "
                                              "Give the command a hex identifier of one character, or remove the "
                                              "line break.").arg(which));
    // A hex identifier that is also the time-delay identifier makes a pause
    // wherever it stands, so a line break written as a hex value would add one.
    if (hasLineBreak(slot.text(kind)) && slot.delayId(kind) == slot.hexId(kind))
        return Result::failure(QStringLiteral("The %1 holds a line break, which can be saved only as a hex value, but "
                                              "its hex identifier is also its time-delay identifier, so a hex value "
                                              "would make a pause. Give the command different identifiers, or remove "
                                              "the line break.").arg(which));
    if (hasLineBreak(slot.name(kind)) || hasLineBreak(slot.hexId(kind)) || hasLineBreak(slot.delayId(kind)))
        return Result::failure(QStringLiteral("The name or an identifier of the %1 holds a line break, which the "
                                              "command file cannot hold. Remove the line break.").arg(which));
    return Result::success();
}

Result CommandTable::saveCommandFile()
{
    QByteArray content;
    for (int s = 1; s <= slotCount; ++s) {
        CommandSlot slot = saved(s);
        for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
            if (Result r = checkStorable(slot, k, s); !r)
                return r;
            if (hasLineBreak(slot.text(k)))
                slot.text(k) = escapeLineBreaks(slot.text(k), slot.hexId(k).at(0), slot.delayId(k));
        }
        for (QByteArray CommandSlot::*field : fileOrder)
            content += slot.*field + lineEnd;
    }

    const QString path = commandFilePath();
    if (path.isEmpty())
        return Result::failure(QStringLiteral("The commands could not be saved: no folder was given for %1.")
                                   .arg(commandFileName()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result::failure(QStringLiteral("The commands could not be saved to %1: %2").arg(path, file.errorString()));
    file.write(content);
    if (!file.commit())
        return Result::failure(QStringLiteral("The commands could not be saved to %1: %2").arg(path, file.errorString()));
    return Result::success();
}
