/*
 * Splits a line into fields and keeps each field that parses as a number, under the name of its
 * column. hasNumber() is shared with the other readers and decides whether a line gave any value
 * at all.
 */
#include "plot/separatedreader.h"

#include "plot/plotnumber.h"
#include "plot/plottext.h"

#include <cmath>
#include <limits>

bool hasNumber(const PlotValues &values)
{
    // Returns true once one value is not NaN; an empty list gives false.
    for (const PlotValue &v : values) {
        if (!std::isnan(v.value))
            return true;
    }
    return false;
}

QString SeparatedReader::columnName(int column)
{
    // The names of the first columns are made once and shared.
    static const QStringList names = [] {
        QStringList n;
        for (int i = 1; i <= 64; ++i)
            n << QStringLiteral("Column %1").arg(i);
        return n;
    }();
    // Columns 1 to 64 come from the shared list. Any other number, such as 65 or 0, gets its name
    // built on each call.
    return column >= 1 && column <= names.size() ? names[column - 1] : QStringLiteral("Column %1").arg(column);
}

PlotReader::Outcome SeparatedReader::read(QByteArrayView line, PlotValues &out)
{
    out.clear();
    int column = 0;
    forEachField(line, m_decimalComma, [&](QByteArrayView field) {
        // Every field advances the count, numbers or not, so in "1,x,3" the 3 is still "Column 3".
        ++column;
        const PlotNumber n = parsePlotNumber(field, m_decimalComma);
        if (n.isNumber())
            out.push_back({columnName(column),
                           n.kind == PlotNumber::Kind::Value ? n.value : std::numeric_limits<double>::quiet_NaN()});
    });
    return hasNumber(out) ? Outcome::Values : Outcome::NoNumbers;
}
