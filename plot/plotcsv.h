#pragma once

#include "base/result.h"

#include <QStringList>
#include <functional>

class PlotHistory;
class QIODevice;

// The rows of a history as CSV: a header line "time" and the series' names,
// then one line per row with its time in seconds since the plot started and
// one column per series, "." the decimal point, an empty cell where the row
// has no value. Each value is written with the fewest digits that read back
// as the same double. Lines end in CR LF; a name with a comma, quote or line
// break is quoted.
class PlotCsv
{
public:
    // Rows written between two calls of progress(done, total); progress
    // returns false to stop.
    static constexpr qint64 stepRows = 65536;

    static Result write(QIODevice &out, const PlotHistory &history, const QStringList &names,
                        const std::function<bool(qint64 done, qint64 total)> &progress = {});

    // One CSV field, quoted when it must be.
    static QByteArray field(const QString &text);
};
