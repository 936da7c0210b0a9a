/*
 * Loads and saves PlotSettings as text under "section/name" keys of a settings store, and builds
 * the reader the settings name. Choices are stored by name, and readerNames and xNames are indexed
 * by the enums' values, so their order must match PlotReaderKind and PlotXMode. Names are matched
 * after trimming and without regard to case.
 */
#include "plot/plotsettings.h"

#include "base/settingsstore.h"
#include "plot/labelreader.h"
#include "plot/luareader.h"
#include "plot/regexreader.h"
#include "plot/separatedreader.h"

namespace {

// Order matches PlotReaderKind; xNames below matches PlotXMode.
const QString readerNames[] = {QStringLiteral("Numbers"), QStringLiteral("Labels"), QStringLiteral("Regex"),
                               QStringLiteral("Lua")};
const QString xNames[] = {QStringLiteral("SinceStart"), QStringLiteral("TimeOfDay"), QStringLiteral("Sample"),
                          QStringLiteral("XY")};

// The position of the matching name becomes the enum value; text matching no name leaves *out
// unchanged.
template <typename Enum, size_t N>
void readChoice(const QString &text, const QString (&names)[N], Enum *out)
{
    for (size_t i = 0; i < N; ++i) {
        if (text.trimmed().compare(names[i], Qt::CaseInsensitive) == 0)
            *out = Enum(i);
    }
}

} // namespace

void PlotSettings::load(const SettingsStore &store, const QString &section)
{
    const auto key = [&section](const char *name) { return section + QLatin1Char('/') + QLatin1String(name); };
    readChoice(store.text(key("Reader")), readerNames, &reader);
    // Only True or False (any case) change the value; other text keeps it.
    const QString comma = store.text(key("DecimalComma")).trimmed();
    if (comma.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        decimalComma = true;
    else if (comma.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        decimalComma = false;
    // contains is checked so a missing key keeps the current value, while a key present but empty
    // sets it to empty.
    if (store.contains(key("Pattern")))
        pattern = store.text(key("Pattern"));
    if (store.contains(key("LuaFile")))
        luaFile = store.text(key("LuaFile"));
    readChoice(store.text(key("XAxis")), xNames, &xMode);
    if (store.contains(key("XSeries")))
        xSeries = store.text(key("XSeries"));
}

Result PlotSettings::save(SettingsStore &store, const QString &section) const
{
    const auto key = [&section](const char *name) { return section + QLatin1Char('/') + QLatin1String(name); };
    // Every key is written, then the store as a whole; a failed write is reported with the store's
    // file name.
    store.setText(key("Reader"), readerNames[int(reader)]);
    store.setText(key("DecimalComma"), decimalComma ? QStringLiteral("True") : QStringLiteral("False"));
    store.setText(key("Pattern"), pattern);
    store.setText(key("LuaFile"), luaFile);
    store.setText(key("XAxis"), xNames[int(xMode)]);
    store.setText(key("XSeries"), xSeries);
    if (!store.write())
        return Result::failure(QStringLiteral("The plot's choices could not be written to %1.").arg(store.fileName()));
    return Result::success();
}

std::unique_ptr<PlotReader> makePlotReader(const PlotSettings &settings, QString *error)
{
    switch (settings.reader) {
    case PlotReaderKind::Numbers:
        return std::make_unique<SeparatedReader>(settings.decimalComma);
    case PlotReaderKind::Labels:
        return std::make_unique<LabelReader>(settings.decimalComma);
    case PlotReaderKind::Regex:
        // A non-empty message from check means the pattern cannot be used: it goes to error and no
        // reader is made.
        if (const QString why = RegexReader::check(settings.pattern); !why.isEmpty()) {
            *error = why;
            return nullptr;
        }
        return std::make_unique<RegexReader>(settings.pattern, settings.decimalComma);
    case PlotReaderKind::Lua:
        if (settings.luaFile.isEmpty()) {
            *error = QStringLiteral("No Lua file is chosen for the plot.");
            return nullptr;
        }
        // The Lua reader comes from load, which is handed error as well.
        return LuaReader::load(settings.luaFile, error);
    }
    // A reader kind outside the four cases gives nothing, with error left untouched.
    return nullptr;
}
