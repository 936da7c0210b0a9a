/*
 * Taps each received block: its bytes go through the line-feed options into the splitter, each
 * whole line through the reader, and each value into the series of its name, stored in the history
 * with the line's arrival time relative to m_startNs. The block itself is returned unchanged.
 */
#include "plot/plotfeed.h"

#include "base/clock.h"
#include "display/linefeedoptions.h"

#include <cmath>
#include <limits>

PlotFeed::PlotFeed(const Clock &clock, const TerminalOptions &options, qint64 capacity)
    : m_clock(clock), m_options(options), m_history(capacity), m_startNs(clock.nowNs())
{
}

QByteArray PlotFeed::take(const QByteArray &block)
{
    const QByteArray bytes = applyLineFeedOptions(block, m_options);
    // A held block keeps the time it arrived, not the time it is read.
    if (m_held)
        m_waiting.append({bytes, m_clock.nowNs()});
    else
        feed(bytes, m_clock.nowNs());
    return block;
}

void PlotFeed::hold(bool on)
{
    m_held = on;
    if (on)
        return;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[bytes, ns] : waiting)
        feed(bytes, ns);
}

void PlotFeed::feed(QByteArrayView bytes, qint64 clockNs)
{
    // m_changed is called only when this block moved a count; failed lines are counted within the
    // skipped ones.
    const qint64 before = m_read + linesSkipped();
    const qint64 timeNs = clockNs - m_startNs;
    m_splitter.feed(bytes, [this, timeNs](QByteArrayView text) { line(text, timeNs); });
    if (m_changed && m_read + linesSkipped() != before)
        m_changed();
}

void PlotFeed::line(QByteArrayView text, qint64 timeNs)
{
    if (!m_reader || m_reader->stopped()) {
        ++m_skipped;
        return;
    }
    const PlotReader::Outcome outcome = m_reader->read(text, m_values);
    if (outcome != PlotReader::Outcome::Values) {
        ++m_skipped;
        if (outcome == PlotReader::Outcome::Failed)
            ++m_failed;
        return;
    }
    double row[PlotHistory::maxSeries];
    // NaN marks each series this line gave no value.
    std::fill(std::begin(row), std::end(row), std::numeric_limits<double>::quiet_NaN());
    bool any = false;
    for (const PlotValue &v : m_values) {
        const int s = seriesOf(v.name);
        if (s < 0)
            continue;
        row[s] = v.value;
        any = any || !std::isnan(v.value);
    }
    // Values only for series left out: nothing to keep.
    if (!any) {
        ++m_skipped;
        return;
    }
    // Only the series named so far are passed, so the row is no wider than needed.
    m_history.append(timeNs, row, int(m_names.size()));
    ++m_read;
}

int PlotFeed::seriesOf(const QString &name)
{
    const auto it = m_index.constFind(name);
    if (it != m_index.constEnd())
        return *it;
    // Series numbers are given in first-come order and never given back; once all are taken, new
    // names are only counted.
    if (m_names.size() < PlotHistory::maxSeries) {
        m_index.insert(name, int(m_names.size()));
        m_names << name;
        return int(m_names.size()) - 1;
    }
    if (m_leftOut.size() < maxLeftOutNames)
        m_leftOut.insert(name);
    return -1;
}

void PlotFeed::setReader(std::unique_ptr<PlotReader> reader)
{
    m_reader = std::move(reader);
}

void PlotFeed::clear()
{
    // Names, their numbers and the left-out set stay, so series keep their numbers after a clear.
    m_history.clear();
    m_splitter.reset();
    m_read = m_skipped = m_failed = 0;
    m_startNs = m_clock.nowNs();
    if (m_changed)
        m_changed();
}
