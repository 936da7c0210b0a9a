/*
 * Keeps each program option under its own key in the settings store as text. Booleans are stored
 * as "True" or "False", and the two choices as names looked up by position in fixed tables.
 * restore reads every key on its own and changes an option only when its text is recognised. Each
 * store method sets one key, writes the store at once and turns a failed write into a Result
 * naming the option's caption.
 */
#include "settings/optionsstore.h"

#include "base/settingsstore.h"
#include "base/terminaloptions.h"
#include "settings/numbertext.h"

namespace {

const QString levelPanesKey = QStringLiteral("Options/LevelPanes");
const QString reconnectKey = QStringLiteral("Options/Reconnect");
const QString ansiColoursKey = QStringLiteral("Options/AnsiColours");
const QString utf8Key = QStringLiteral("Options/Utf8");
const QString timestampsKey = QStringLiteral("Options/Timestamps");
const QString hexFramesKey = QStringLiteral("Options/HexFrames");

// The stored names of the time column's choices, in their order.
const QString timestampNames[] = {QStringLiteral("Off"), QStringLiteral("TimeOfDay"), QStringLiteral("SinceConnect"),
                                  QStringLiteral("SincePreviousLine")};
// The index is the value kept in TerminalOptions::hexFrames, with index 0 stored as "Off".
const QString hexFrameNames[] = {QStringLiteral("Off"), QStringLiteral("1.5"), QStringLiteral("3.5"), QStringLiteral("10")};

} // namespace

OptionsStore::OptionsStore(SettingsStore &store) : m_store(store)
{
}

Result OptionsStore::storeOption(const QString &key, bool on, const QString &caption)
{
    return storeText(key, on ? QStringLiteral("True") : QStringLiteral("False"), caption);
}

void OptionsStore::restore(TerminalOptions &options) const
{
    if (const std::optional<bool> on = NumberText::textToBool(m_store.text(levelPanesKey)))
        options.levelPanes = *on;
    if (const std::optional<bool> on = NumberText::textToBool(m_store.text(reconnectKey)))
        options.reconnect = *on;
    if (const std::optional<bool> on = NumberText::textToBool(m_store.text(ansiColoursKey)))
        options.ansiColours = *on;
    if (const std::optional<bool> on = NumberText::textToBool(m_store.text(utf8Key)))
        options.utf8 = *on;
    const QString timestamps = m_store.text(timestampsKey).trimmed();
    // Text that matches no name leaves the option unchanged; a matching name sets it from its
    // position, so "sinceconnect" gives format 2.
    for (int i = 0; i < 4; ++i) {
        if (timestamps.compare(timestampNames[i], Qt::CaseInsensitive) == 0)
            options.timestamps = TimestampFormat(i);
    }
    const QString frames = m_store.text(hexFramesKey).trimmed();
    for (int i = 0; i < 4; ++i) {
        if (frames.compare(hexFrameNames[i], Qt::CaseInsensitive) == 0)
            options.hexFrames = i;
    }
}

Result OptionsStore::storeLevelPanes(bool on)
{
    return storeOption(levelPanesKey, on, QStringLiteral("Level Panes"));
}

Result OptionsStore::storeReconnect(bool on)
{
    return storeOption(reconnectKey, on, QStringLiteral("Reconnect Automatically"));
}

Result OptionsStore::storeAnsiColours(bool on)
{
    return storeOption(ansiColoursKey, on, QStringLiteral("ANSI Colours"));
}

Result OptionsStore::storeUtf8(bool on)
{
    return storeOption(utf8Key, on, QStringLiteral("UTF-8"));
}

Result OptionsStore::storeTimestamps(TimestampFormat format)
{
    return storeText(timestampsKey, timestampNames[int(format)], QStringLiteral("Timestamps"));
}

Result OptionsStore::storeHexFrames(int choice)
{
    // The choice is clamped, so 7 is stored as "10" and -1 as "Off".
    return storeText(hexFramesKey, hexFrameNames[qBound(0, choice, 3)], QStringLiteral("HEX Frames"));
}

Result OptionsStore::storeText(const QString &key, const QString &text, const QString &caption)
{
    m_store.setText(key, text);
    // Each option is written as soon as it is set, so a failure is reported against the choice
    // just made.
    if (!m_store.write())
        return Result::failure(QStringLiteral("The choice \"%1\" could not be written to %2.").arg(caption, m_store.fileName()));
    return Result::success();
}
