#pragma once

#include "base/result.h"

#include <QString>
#include <memory>

class PlotReader;
class SettingsStore;

enum class PlotReaderKind { Numbers, Labels, Regex, Lua };
enum class PlotXMode { SinceStart, TimeOfDay, Sample, XY };

// What the plot window keeps between runs: the reader and how X is shown.
// Kept in one section of the settings store ("Plot"), each under its own
// key: "Reader" (Numbers, Labels, Regex or Lua), "DecimalComma" (True or
// False), "Pattern", "LuaFile", "XAxis" (SinceStart, TimeOfDay, Sample or
// XY) and "XSeries" (the series X stands for in XY).
struct PlotSettings
{
    PlotReaderKind reader = PlotReaderKind::Numbers;
    bool decimalComma = false;
    QString pattern;
    QString luaFile;
    PlotXMode xMode = PlotXMode::SinceStart;
    QString xSeries;

    static QString defaultSection() { return QStringLiteral("Plot"); }

    // An absent or unreadable entry leaves its value as it is.
    void load(const SettingsStore &store, const QString &section = defaultSection());
    Result save(SettingsStore &store, const QString &section = defaultSection()) const;

    bool operator==(const PlotSettings &) const = default;
};

// The reader the settings choose; nothing and why when it cannot be made
// (a pattern that is not valid, a Lua file that fails).
std::unique_ptr<PlotReader> makePlotReader(const PlotSettings &settings, QString *error);
