/*
 * Writes a PlotHistory as CSV text to a device, building the text in a buffer that is written and
 * cleared every stepRows rows, when progress is asked whether to go on.
 */
#include "plot/plotcsv.h"

#include "plot/plothistory.h"

#include <QIODevice>
#include <charconv>
#include <cmath>

QByteArray PlotCsv::field(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    // A quote inside is doubled: a"b becomes "a""b".
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

Result PlotCsv::write(QIODevice &out, const PlotHistory &history, const QStringList &names,
                      const std::function<bool(qint64, qint64)> &progress)
{
    const auto failed = [&out] {
        return Result::failure(QStringLiteral("The CSV file could not be written: %1.").arg(out.errorString()));
    };
    QByteArray text = "time";
    for (const QString &name : names)
        text += ',' + field(name);
    text += "\r\n";
    // Rows carry at most maxSeries value columns, whatever the count of names.
    const int series = int(std::min<qsizetype>(names.size(), PlotHistory::maxSeries));
    const qint64 total = history.rows();
    char number[64];
    for (qint64 row = history.firstRow(); row < history.endRow(); ++row) {
        // Microseconds, as seconds with six decimals.
        const qint64 us = history.timeAt(row) / 1000;
        text += QByteArray::number(us / 1000000) + '.' + QByteArray::number(us % 1000000).rightJustified(6, '0');
        for (int s = 0; s < series; ++s) {
            text += ',';
            const double v = history.valueAt(s, row);
            if (std::isnan(v))
                continue;
            const auto r = std::to_chars(number, number + sizeof number, v);
            text.append(number, r.ptr - number);
        }
        text += "\r\n";
        // The last row flushes as well, so a progress call follows it.
        if ((row - history.firstRow() + 1) % stepRows == 0 || row + 1 == history.endRow()) {
            if (out.write(text) != text.size())
                return failed();
            text.clear();
            if (progress && !progress(row - history.firstRow() + 1, total))
                return Result::failure(QStringLiteral("The CSV export was stopped."));
        }
    }
    // With no rows the loop writes nothing, and the header goes out here.
    if (!text.isEmpty() && out.write(text) != text.size())
        return failed();
    return Result::success();
}
