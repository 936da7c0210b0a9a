/*
 * Builds the Session window: a table over the session history model with Kind and Slot filters,
 * Copy, CSV export, and a scatter chart of reply times per slot. While the window is shown, a
 * timer calls refresh every refreshMs. refresh clears the chart when the history reports another
 * session, syncs the model and hands the model's new reply points to plot. plot groups the points
 * by series, which series() creates on first use, adds each group with one replace and widens the
 * axes. It also keeps every plotted point in m_points, so that changing the plotted quantity, or
 * trimming to maxPlotted, can redraw from them.
 */
#include "transfer/ui/frmsession.h"

#include "base/prompts.h"
#include "transfer/sessioncsv.h"
#include "transfer/sessionhistory.h"

#include <QApplication>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QValueAxis>

#include <algorithm>

namespace {

// One entry of the Kind combo box; an empty kind means no filter by kind.
struct KindChoice
{
    const char *caption;
    std::optional<SessionEntry::Kind> kind;
};

// The order here is the combo's item order, and applyFilter maps the combo index back to an entry
// by that position.
const KindChoice kindChoices[] = {
    {"All", std::nullopt},
    {"Sent (tx)", SessionEntry::Kind::Tx},
    {"Received (rx)", SessionEntry::Kind::Rx},
    {"Events", SessionEntry::Kind::Event},
    {"Port", SessionEntry::Kind::Port},
    {"Commands", SessionEntry::Kind::Command},
};

// The series' colours: one a slot, PRESS full and RELEASE lighter.
QColor slotColour(int slot, bool press)
{
    // Indexed by slot - 1 for slots 1 to 10. For example, slot 3 PRESS is (44, 160, 44) and slot 3
    // RELEASE is the same colour lightened by 150.
    static const QColor colours[] = {
        QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),  QColor(214, 39, 40),  QColor(148, 103, 189),
        QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207),
    };
    // Slot 0, the Enter series, and any slot outside 1 to 10 are drawn in black.
    if (slot < 1 || slot > 10)
        return QColor(0, 0, 0);
    const QColor c = colours[slot - 1];
    return press ? c : c.lighter(150);
}

} // namespace

// Qt::Window makes this a top-level window even though it has a parent. The table model reads the
// same history that refresh polls.
frmSession::frmSession(const SessionHistory &history, Prompts &prompts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(history), m_prompts(prompts), m_history(history)
{
    setObjectName(QStringLiteral("frmSession"));
    setWindowTitle(QStringLiteral("Session"));
    resize(880, 660);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cboKind"));
    // Item i of the combo is kindChoices[i].
    for (const KindChoice &c : kindChoices)
        m_kind->addItem(QString::fromLatin1(c.caption));
    m_slot = new QComboBox(this);
    m_slot->setObjectName(QStringLiteral("cboSlot"));
    // Index 0 is "All" and index n is slot n, so applyFilter can use the index directly as the
    // slot, with 0 meaning every slot.
    m_slot->addItem(QStringLiteral("All"));
    for (int slot = 1; slot <= 10; ++slot)
        m_slot->addItem(QString::number(slot));
    auto *copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("cmdCopy"));
    auto *exportCsv = new QPushButton(QStringLiteral("&Export CSV..."), this);
    exportCsv->setObjectName(QStringLiteral("cmdExportCsv"));
    m_recording = new QLabel(this);
    m_recording->setObjectName(QStringLiteral("lblRecording"));
    m_recording->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *kindLabel = new QLabel(QStringLiteral("&Kind:"), this);
    kindLabel->setBuddy(m_kind);
    auto *slotLabel = new QLabel(QStringLiteral("S&lot:"), this);
    slotLabel->setBuddy(m_slot);
    auto *filters = new QHBoxLayout;
    filters->addWidget(kindLabel);
    filters->addWidget(m_kind);
    filters->addSpacing(12);
    filters->addWidget(slotLabel);
    filters->addWidget(m_slot);
    filters->addStretch(1);
    filters->addWidget(copy);
    filters->addWidget(exportCsv);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblSession"));
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionResizeMode(SessionTableModel::DataColumn, QHeaderView::Stretch);
    // Column widths are counted in digit widths so they scale with the font; only the Data column
    // stretches to take the remaining width.
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_table->setColumnWidth(SessionTableModel::TimeColumn, 17 * digit);
    m_table->setColumnWidth(SessionTableModel::SinceColumn, 15 * digit);
    m_table->setColumnWidth(SessionTableModel::DirectionColumn, 10 * digit);
    m_table->setColumnWidth(SessionTableModel::SourceColumn, 24 * digit);
    m_table->setColumnWidth(SessionTableModel::ReplyColumn, 20 * digit);

    // Both axes start at 0 to 10. plot only ever widens them, so this range is the smallest the
    // chart shows.
    m_chart = new QChart;
    m_chart->setTitle(QStringLiteral("Reply times by slot"));
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_axisX = new QValueAxis;
    m_axisX->setTitleText(QStringLiteral("Session time, s"));
    m_axisX->setLabelFormat(QStringLiteral("%.1f"));
    m_axisX->setRange(0, 10);
    m_axisY = new QValueAxis;
    m_axisY->setLabelFormat(QStringLiteral("%.1f"));
    m_axisY->setRange(0, 10);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("chtReplyTimes"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(220);

    m_plotWhat = new QComboBox(this);
    m_plotWhat->setObjectName(QStringLiteral("cboPlot"));
    m_plotWhat->addItem(QStringLiteral("Time to the first byte of the reply"));
    m_plotWhat->addItem(QStringLiteral("Time to the end of the reply"));
    auto *plotLabel = new QLabel(QStringLiteral("&Plot:"), this);
    plotLabel->setBuddy(m_plotWhat);
    auto *plotBar = new QHBoxLayout;
    plotBar->addWidget(plotLabel);
    plotBar->addWidget(m_plotWhat);
    plotBar->addStretch(1);

    auto *plotArea = new QWidget(this);
    auto *plotLayout = new QVBoxLayout(plotArea);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->addLayout(plotBar);
    plotLayout->addWidget(m_chartView, 1);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(plotArea);
    // Extra height is split 3 to 2 between the table and the plot pane.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_recording);
    layout->addWidget(split, 1);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &frmSession::applyFilter);
    connect(m_slot, &QComboBox::currentIndexChanged, this, &frmSession::applyFilter);
    connect(copy, &QPushButton::clicked, this, &frmSession::copyRows);
    connect(exportCsv, &QPushButton::clicked, this, &frmSession::exportCsv);
    // Switching between first byte and reply end redraws every kept point with the other y value.
    // The series are emptied but kept, so their legend entries and colours stay. std::exchange
    // empties m_points so that plot refills it without doubling it. Only Y is reset, because X,
    // the session time, does not change.
    connect(m_plotWhat, &QComboBox::currentIndexChanged, this, [this] {
        const QList<SessionTableModel::ReplyPoint> points = std::exchange(m_points, {});
        for (QScatterSeries *s : std::as_const(m_series))
            s->clear();
        m_axisY->setRange(0, 10);
        plot(points);
    });

    // The timer runs only while the window is shown: showEvent starts it and hideEvent stops it.
    m_refresh.setInterval(refreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &frmSession::refresh);
}

void frmSession::setRecordingText(const QString &text)
{
    m_recording->setText(text);
}

void frmSession::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Refreshes at once on show so the window does not show stale rows until the first tick.
    refresh();
    m_refresh.start();
}

void frmSession::hideEvent(QHideEvent *event)
{
    m_refresh.stop();
    QWidget::hideEvent(event);
}

void frmSession::refresh()
{
    // The table follows new entries while it shows its last row.
    QScrollBar *bar = m_table->verticalScrollBar();
    // This is read before sync, because sync adds rows and raises the scroll maximum.
    const bool atEnd = bar->value() >= bar->maximum();
    // A new session id clears the chart, so reply times from an earlier session are not mixed with
    // the new ones.
    if (m_history.session() != m_plottedSession) {
        m_plottedSession = m_history.session();
        clearPlot();
    }
    const int before = m_model.rowCount();
    m_model.sync();
    plot(m_model.takeNewReplies());
    // The view scrolls only if it was already at the last row and rows were added; a user who has
    // scrolled up stays where they are.
    if (atEnd && m_model.rowCount() != before)
        m_table->scrollToBottom();
}

void frmSession::applyFilter()
{
    const int k = m_kind->currentIndex();
    SessionTableModel::Filter f;
    // An index out of range, such as -1 from an empty combo, falls back to no kind filter.
    f.kind = k >= 0 && k < int(std::size(kindChoices)) ? kindChoices[k].kind : std::nullopt;
    // -1 is clamped to 0, which means every slot.
    f.slot = qMax(0, m_slot->currentIndex());
    m_model.setFilter(f);
    m_table->scrollToBottom();
}

void frmSession::copyRows()
{
    QList<int> rows;
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
        rows << i.row();
    // selectedRows comes in selection order; sorting makes the copied text follow the table's
    // order.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) {
        for (int r = 0; r < m_model.rowCount(); ++r)
            rows << r;
    }
    QApplication::clipboard()->setText(m_model.rowsAsText(rows));
}

void frmSession::exportCsv()
{
    // The same file prompt is used to pick the output file; the filter string pairs a caption with
    // a pattern, separated by |. A cancelled prompt returns nothing and the export stops.
    const std::optional<QString> path =
        m_prompts.openFile(QStringLiteral("Export Session to CSV"), QStringLiteral("CSV Files (*.CSV)|*.csv|All Files (*.*)|*.*"));
    if (!path)
        return;
    if (QFileInfo::exists(*path)) {
        const auto answer = m_prompts.message(QStringLiteral("Replace existing file - ") + *path + QStringLiteral("?"),
                                              Prompts::Icon::Question, Prompts::Buttons::YesNoCancel,
                                              applicationTitle());
        // Only Yes goes on; both No and Cancel abandon the export.
        if (answer != Prompts::Answer::Yes)
            return;
    }
    QFile file(*path);
    const QByteArray csv = sessionCsv(m_model);
    // The CSV is built in memory first. Open, a short write and flush are each checked, and
    // Truncate ensures that a longer old file leaves no tail behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(csv) != csv.size() || !file.flush()) {
        m_prompts.message(QStringLiteral("The CSV file \"%1\" cannot be written: %2.").arg(*path, file.errorString()),
                          Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
    }
}

// The key is +slot for PRESS and -slot for RELEASE. For slot 0 both give key 0, so Enter has a
// single series named "Enter".
QScatterSeries *frmSession::series(int slot, bool press)
{
    const int key = press ? slot : -slot;
    if (QScatterSeries *s = m_series.value(key))
        return s;
    auto *s = new QScatterSeries;
    s->setName(slot == 0 ? QStringLiteral("Enter") : QStringLiteral("%1 %2").arg(press ? "PRESS" : "RELEASE").arg(slot));
    s->setMarkerSize(8);
    s->setColor(slotColour(slot, press));
    s->setBorderColor(slotColour(slot, press).darker(130));
    // The series is added to the chart before it is attached to the axes, then cached so that
    // later points for the same key reuse it.
    m_chart->addSeries(s);
    s->attachAxis(m_axisX);
    s->attachAxis(m_axisY);
    m_series.insert(key, s);
    return s;
}

void frmSession::clearPlot()
{
    // removeAllSeries deletes the series, so the cached pointers must be dropped right after. The
    // kept points and the axis ranges are reset along with them.
    m_chart->removeAllSeries();
    m_series.clear();
    m_points.clear();
    m_axisX->setRange(0, 10);
    m_axisY->setRange(0, 10);
}

void frmSession::plot(const QList<SessionTableModel::ReplyPoint> &points)
{
    // An empty batch returns early and leaves even the Y axis title unchanged.
    if (points.isEmpty())
        return;
    // Index 1 of the Plot combo is "Time to the end of the reply".
    const bool end = m_plotWhat->currentIndex() == 1;
    m_axisY->setTitleText(end ? QStringLiteral("Reply end, ms") : QStringLiteral("First byte, ms"));
    // The maxima start from the current axes, so plotting never shrinks them.
    double maxX = m_axisX->max(), maxY = m_axisY->max();
    // One replace a series: an append, even of a list, redraws the series
    // as a whole for every point.
    QHash<QScatterSeries *, QList<QPointF>> added;
    for (const SessionTableModel::ReplyPoint &p : points) {
        const double y = end ? p.endMs : p.firstMs;
        added[series(p.slot, p.press)].append(QPointF(p.seconds, y));
        // This leaves 5% headroom on X and 10% on Y. For example, a point at 20 s with 150 ms
        // makes the axes reach at least 21 and 165.
        maxX = qMax(maxX, p.seconds * 1.05);
        maxY = qMax(maxY, y * 1.1);
        m_points.append(p);
    }
    // Each series touched in this batch is rewritten once, with its old points followed by the new
    // ones.
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        it.key()->replace(it.key()->points() + it.value());
    m_axisX->setRange(0, maxX);
    m_axisY->setRange(0, maxY);
    // Trimming starts above maxPlotted + maxPlotted / 4, that is 25000 points. It cuts back to
    // 20000, so it runs about once every 5000 new points.
    if (m_points.size() > maxPlotted + maxPlotted / 4)
        dropOldestPoints();
}

void frmSession::dropOldestPoints()
{
    QList<SessionTableModel::ReplyPoint> kept = std::exchange(m_points, {});
    // Removes from the front, where the oldest points are. For example, 25001 kept points lose the
    // first 5001.
    kept.remove(0, kept.size() - maxPlotted);
    // The reach is saved because clearPlot resets the axes to 0 to 10, and the kept points alone
    // may not reach as far. The replot cannot trim again, because kept holds exactly maxPlotted
    // points, which is below the threshold.
    const double maxX = m_axisX->max(), maxY = m_axisY->max();
    clearPlot();
    plot(kept);
    // The axes keep their reach: the newest points are as they were.
    m_axisX->setRange(0, maxX);
    m_axisY->setRange(0, maxY);
}
