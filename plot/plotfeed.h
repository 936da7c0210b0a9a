#pragma once

#include "display/receivetap.h"
#include "plot/linesplitter.h"
#include "plot/plothistory.h"
#include "plot/plotreader.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

class Clock;
struct TerminalOptions;

// What the plot reads from the line: every received block, after the
// line-feed options, cut into lines; each line read by the reader chosen,
// its values put in the series by name (up to PlotHistory::maxSeries; later
// names are left out and counted) and kept with the time it arrived. It only
// watches the road in: the panes get every byte as before.
class PlotFeed : public ReceiveTap
{
public:
    // Distinct names left out that are remembered, so a far end that makes
    // up a name in every line cannot fill the memory.
    static constexpr int maxLeftOutNames = 4096;

    PlotFeed(const Clock &clock, const TerminalOptions &options, qint64 capacity = PlotHistory::defaultCapacity);

    QByteArray take(const QByteArray &block) override;
    // The same for bytes that arrived at clockNs on the program's clock.
    void feed(QByteArrayView bytes, qint64 clockNs);

    // The reader for the lines from now on; none reads nothing.
    void setReader(std::unique_ptr<PlotReader> reader);
    PlotReader *reader() const { return m_reader.get(); }

    // Starts again: the rows and the counts go, the series stay, and times
    // count from now.
    void clear();

    // Times of rows are nanoseconds since this clock time.
    qint64 startNs() const { return m_startNs; }
    const PlotHistory &history() const { return m_history; }
    // The series by their number, in the order their names first came.
    const QStringList &seriesNames() const { return m_names; }

    // Lines read into rows, and lines skipped: without a number, failed by
    // the reader, or too long.
    qint64 linesRead() const { return m_read; }
    qint64 linesSkipped() const { return m_skipped + m_splitter.tooLong(); }
    qint64 linesFailed() const { return m_failed; }
    // Names of series left out, beyond the first maxSeries.
    int seriesLeftOut() const { return int(m_leftOut.size()); }

    // While held (an export reads the history), blocks wait in order and
    // are read when it is let go; nothing is lost.
    void hold(bool on);
    bool held() const { return m_held; }

    // Called after a block that added rows or counts.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    void line(QByteArrayView text, qint64 timeNs);
    int seriesOf(const QString &name);

    const Clock &m_clock;
    const TerminalOptions &m_options;
    LineSplitter m_splitter;
    std::unique_ptr<PlotReader> m_reader;
    PlotHistory m_history;
    QStringList m_names;
    QHash<QString, int> m_index;
    QSet<QString> m_leftOut;
    PlotValues m_values;
    qint64 m_startNs = 0;
    qint64 m_read = 0;
    qint64 m_skipped = 0;
    qint64 m_failed = 0;
    std::function<void()> m_changed;
    bool m_held = false;
    QList<std::pair<QByteArray, qint64>> m_waiting;
};
