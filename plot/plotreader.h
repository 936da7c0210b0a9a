#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

// One value a reader found in a line, under the name of its series. A NaN
// value names the series without giving it a value in this line ("nan").
struct PlotValue
{
    QString name;
    double value;
};
using PlotValues = std::vector<PlotValue>;

// Reads the values of one received line (without its line end).
class PlotReader
{
public:
    enum class Outcome {
        Values,      // out holds at least one value that is a number
        NoNumbers,   // the line carries no number: skipped and counted
        Failed,      // the reader failed on the line (a Lua error): skipped and counted
    };

    virtual ~PlotReader() = default;

    // Fills out (emptied first) with the line's values in their order.
    virtual Outcome read(QByteArrayView line, PlotValues &out) = 0;

    // A reader that has stopped reads no more lines; its message says why,
    // once (empty afterwards, and while it runs).
    virtual bool stopped() const { return false; }
    virtual QString takeStopMessage() { return {}; }
};

// Whether any value in values is a number (not NaN).
bool hasNumber(const PlotValues &values);
