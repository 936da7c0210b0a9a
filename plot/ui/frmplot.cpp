/*
 * A plot window that reads lines through a PlotFeed, keeps its reader and axis choices in a
 * settings store, and redraws at a limited rate. Every change, whether new data, a control, a
 * zoom, a pan or a hover, calls changed(), which asks m_limiter for a frame. The limiter gets two
 * callbacks: one arms the single-shot timer for a deadline, and one calls showFrame(). showFrame()
 * builds a PlotScene from the history up to drawnRowLimit(), hands it to the view, and keeps the
 * drawn X extent for zoom(), pan() and follow(). A new reader is installed only through
 * applyReader(), and only when makePlotReader() succeeds.
 */
#include "plot/ui/frmplot.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "plot/luareader.h"
#include "plot/plotcsv.h"
#include "plot/plotfeed.h"
#include "plot/plotreader.h"
#include "plot/ui/plotview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The reader combo's index is cast straight to PlotReaderKind, and the X combo's to PlotXMode, so
// these captions must stay in the order of those enums.
const char *const readerCaptions[] = {"Numbers", "Labels (label:value)", "Regular Expression", "Lua Function"};
const char *const xCaptions[] = {"Seconds Since Start", "Time of Day", "Sample Number", "X-Y"};

QLineEdit *limitBox(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFixedWidth(70);
    return e;
}

// The number in a box, the way the number reader reads it.
bool numberIn(const QLineEdit *box, double *value)
{
    // Commas become points, so "1,5" reads as 1.5. An empty box, text that is not a number, or a
    // non-finite result gives false and leaves *value untouched.
    bool ok = false;
    const double v = box->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok && std::isfinite(v))
        *value = v;
    return ok && std::isfinite(v);
}

} // namespace

QColor frmPlot::colourOf(int s)
{
    static const QColor base[] = {QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),
                                  QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75),
                                  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                                  QColor(23, 190, 207)};
    constexpr int n = int(std::size(base));
    // There are ten base colours, and s / n % 4 picks a shade for each later round. For example, s
    // = 13 takes base[3] darkened by 150, and s = 40 starts over at base[0] unchanged, so 40
    // series get distinct colours.
    const QColor c = base[s % n];
    // Later rounds of the ten: darker, then lighter.
    switch (s / n % 4) {
    case 1: return c.darker(150);
    case 2: return c.lighter(140);
    case 3: return c.darker(220);
    default: return c;
    }
}

frmPlot::frmPlot(PlotFeed &feed, const Clock &clock, Prompts &prompts, SettingsStore &store, const QString &section,
                 QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_feed(feed),
      m_clock(clock),
      m_prompts(prompts),
      m_store(store),
      m_section(section),
      m_timer(new QTimer(this)),
      m_limiter([this](qint64 deadlineNs) {
          // The deadline is turned from ns into ms, rounding up so the timer never fires before
          // it. A deadline 1.5 ms away gives (1500000 + 999999) / 1000000 = 2 ms, and one already
          // past is clamped to 0.
          m_timer->start(int(std::max<qint64>(0, (deadlineNs - m_clock.nowNs() + 999999) / 1000000)));
      }, [this] { showFrame(); }, frameNs)
{
    setObjectName(QStringLiteral("frmPlot"));
    setWindowTitle(QStringLiteral("Plot"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_limiter.setClock(&clock);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { m_limiter.wake(); });
    // The clock reading and the wall time are taken together. Later clock values map to wall time
    // as m_startWallMs + (ns - m_anchorClockNs) / 1e6, which xText() and showFrame() use for the
    // time of day.
    m_anchorClockNs = clock.nowNs();
    m_startWallMs = QDateTime::currentMSecsSinceEpoch();

    buildControls();
    m_settings.load(store, section);
    QString why;
    // On failure applyReader() leaves m_settings as loaded, so the fallback copies it and changes
    // only the reader kind.
    if (!applyReader(m_settings)) {
        // What is stored cannot be read now: the number reader, as at first.
        PlotSettings plain = m_settings;
        plain.reader = PlotReaderKind::Numbers;
        (void)applyReader(plain);
    }
    showSettings();
    // The callback captures this; the destructor clears it so the feed stops calling into the
    // window.
    m_feed.setChanged([this] { changed(); });
    resize(900, 600);
    showFrame();
}

frmPlot::~frmPlot()
{
    // The feed is only referenced and may still deliver lines after the window goes, so its
    // callback is removed first.
    m_feed.setChanged({});
    // A box that loses the focus as the window goes still says so; nothing
    // here listens any more.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void frmPlot::buildControls()
{
    auto *readerRow = new QHBoxLayout;
    readerRow->addWidget(new QLabel(QStringLiteral("Read:"), this));
    m_cboReader = new QComboBox(this);
    m_cboReader->setObjectName(QStringLiteral("cboPlotReader"));
    for (const char *c : readerCaptions)
        m_cboReader->addItem(QLatin1String(c));
    readerRow->addWidget(m_cboReader);
    m_chkDecimalComma = new QCheckBox(QStringLiteral("Decimal Comma"), this);
    m_chkDecimalComma->setObjectName(QStringLiteral("chkDecimalComma"));
    readerRow->addWidget(m_chkDecimalComma);
    m_txtPattern = new QLineEdit(this);
    m_txtPattern->setObjectName(QStringLiteral("txtPlotPattern"));
    m_txtPattern->setPlaceholderText(QStringLiteral("T=(?<temp>\\S+) H=(?<hum>\\S+)"));
    readerRow->addWidget(m_txtPattern, 1);
    m_cmdLuaFile = new QPushButton(QStringLiteral("Lua File..."), this);
    m_cmdLuaFile->setObjectName(QStringLiteral("cmdPlotLuaFile"));
    readerRow->addWidget(m_cmdLuaFile);

    auto *axisRow = new QHBoxLayout;
    axisRow->addWidget(new QLabel(QStringLiteral("X:"), this));
    m_cboX = new QComboBox(this);
    m_cboX->setObjectName(QStringLiteral("cboPlotX"));
    for (const char *c : xCaptions)
        m_cboX->addItem(QLatin1String(c));
    axisRow->addWidget(m_cboX);
    m_cboXSeries = new QComboBox(this);
    m_cboXSeries->setObjectName(QStringLiteral("cboPlotXSeries"));
    m_cboXSeries->setMinimumWidth(100);
    axisRow->addWidget(m_cboXSeries);
    axisRow->addSpacing(12);
    // Builds one Y axis's label, Auto box and limit boxes into the members it is given. The
    // lambdas keep pointers to those members, which stay valid after this returns.
    const auto yControls = [&](const QString &caption, const char *autoName, const char *minName, const char *maxName,
                               QCheckBox **autoBox, QLineEdit **minBox, QLineEdit **maxBox) {
        axisRow->addWidget(new QLabel(caption, this));
        *autoBox = new QCheckBox(QStringLiteral("Auto"), this);
        (*autoBox)->setObjectName(QLatin1String(autoName));
        (*autoBox)->setChecked(true);
        axisRow->addWidget(*autoBox);
        *minBox = limitBox(minName, this);
        *maxBox = limitBox(maxName, this);
        (*minBox)->setPlaceholderText(QStringLiteral("min"));
        (*maxBox)->setPlaceholderText(QStringLiteral("max"));
        axisRow->addWidget(*minBox);
        axisRow->addWidget(*maxBox);
        connect(*autoBox, &QCheckBox::toggled, this, [this, minBox, maxBox](bool on) {
            (*minBox)->setEnabled(!on);
            (*maxBox)->setEnabled(!on);
            changed();
        });
        // The limit boxes start disabled because Auto starts checked. Any edit asks for a frame,
        // and yRange() reads the boxes again on each frame.
        for (QLineEdit *box : {*minBox, *maxBox}) {
            box->setEnabled(false);
            connect(box, &QLineEdit::textChanged, this, [this] { changed(); });
        }
    };
    yControls(QStringLiteral("Y:"), "chkPlotLeftAuto", "txtPlotLeftMin", "txtPlotLeftMax", &m_chkLeftAuto,
              &m_txtLeftMin, &m_txtLeftMax);
    axisRow->addSpacing(12);
    yControls(QStringLiteral("Right Y:"), "chkPlotRightAuto", "txtPlotRightMin", "txtPlotRightMax", &m_chkRightAuto,
              &m_txtRightMin, &m_txtRightMax);
    axisRow->addStretch(1);
    m_cmdPause = new QPushButton(QStringLiteral("Pause"), this);
    m_cmdPause->setObjectName(QStringLiteral("cmdPlotPause"));
    m_cmdPause->setCheckable(true);
    axisRow->addWidget(m_cmdPause);
    m_cmdClear = new QPushButton(QStringLiteral("Clear"), this);
    m_cmdClear->setObjectName(QStringLiteral("cmdPlotClear"));
    axisRow->addWidget(m_cmdClear);

    m_view = new PlotView(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblPlotStatus"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(readerRow);
    layout->addLayout(axisRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_status);

    auto *exportCsv = new QAction(QStringLiteral("Export CSV..."), this);
    exportCsv->setObjectName(QStringLiteral("actPlotExportCsv"));
    exportCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(exportCsv);
    connect(exportCsv, &QAction::triggered, this, &frmPlot::exportCsv);
    auto *saveImage = new QAction(QStringLiteral("Save Image..."), this);
    saveImage->setObjectName(QStringLiteral("actPlotSaveImage"));
    saveImage->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addAction(saveImage);
    connect(saveImage, &QAction::triggered, this, &frmPlot::saveImage);

    connect(m_cboReader, &QComboBox::activated, this, &frmPlot::readerChosen);
    connect(m_chkDecimalComma, &QCheckBox::toggled, this, &frmPlot::readerChosen);
    // editingFinished also fires when the box loses focus. Comparing with the stored pattern keeps
    // an unchanged box from rebuilding the reader.
    connect(m_txtPattern, &QLineEdit::editingFinished, this, [this] {
        if (m_txtPattern->text() != m_settings.pattern)
            readerChosen();
    });
    connect(m_cmdLuaFile, &QPushButton::clicked, this, &frmPlot::chooseLuaFile);
    connect(m_cboX, &QComboBox::activated, this, &frmPlot::xChosen);
    connect(m_cboXSeries, &QComboBox::activated, this, &frmPlot::xChosen);
    connect(m_cmdPause, &QPushButton::toggled, this, &frmPlot::setPaused);
    connect(m_cmdClear, &QPushButton::clicked, this, &frmPlot::clearPlot);
    connect(m_view, &PlotView::zoomed, this, &frmPlot::zoom);
    // Only the X part of a pan is used; the Y range comes from the data or the limit boxes.
    connect(m_view, &PlotView::panned, this, [this](double dx, double) { pan(dx); });
    connect(m_view, &PlotView::followRequested, this, &frmPlot::follow);
    connect(m_view, &PlotView::hoverMoved, this, [this](int column) {
        m_hover = column;
        changed();
    });
    connect(m_view, &PlotView::legendClicked, this, [this](int s) {
        // m_series grows only in showFrame(), so a legend index can be beyond it until the next
        // frame.
        if (s < m_series.size()) {
            m_series[s].visible = !m_series[s].visible;
            changed();
        }
    });
    connect(m_view, &PlotView::legendMenuRequested, this, &frmPlot::legendMenu);
}

// The controls show the settings.
void frmPlot::showSettings()
{
    // The blockers stop these setters from calling the handlers again; the checkbox's toggled
    // signal would otherwise run readerChosen().
    const QSignalBlocker a(m_cboReader), b(m_chkDecimalComma), c(m_txtPattern), d(m_cboX);
    m_cboReader->setCurrentIndex(int(m_settings.reader));
    m_chkDecimalComma->setChecked(m_settings.decimalComma);
    m_txtPattern->setText(m_settings.pattern);
    m_txtPattern->setEnabled(m_settings.reader == PlotReaderKind::Regex);
    m_cmdLuaFile->setEnabled(m_settings.reader == PlotReaderKind::Lua);
    m_cmdLuaFile->setToolTip(m_settings.luaFile);
    // The decimal-comma choice is not offered for the Lua reader.
    m_chkDecimalComma->setEnabled(m_settings.reader != PlotReaderKind::Lua);
    m_cboX->setCurrentIndex(int(m_settings.xMode));
    m_cboXSeries->setEnabled(m_settings.xMode == PlotXMode::XY);
}

// On success the feed takes the new reader and m_settings becomes wanted. On failure m_lastStatus
// holds the reason and nothing changes. Nothing is stored here; callers store.
bool frmPlot::applyReader(const PlotSettings &wanted)
{
    QString why;
    std::unique_ptr<PlotReader> reader = makePlotReader(wanted, &why);
    if (!reader) {
        m_lastStatus = why;
        return false;
    }
    m_feed.setReader(std::move(reader));
    m_settings = wanted;
    return true;
}

void frmPlot::readerChosen()
{
    PlotSettings wanted = m_settings;
    wanted.reader = PlotReaderKind(m_cboReader->currentIndex());
    wanted.decimalComma = m_chkDecimalComma->isChecked();
    wanted.pattern = m_txtPattern->text();
    // Choosing Lua with no file opens the file chooser instead; chooseLuaFile() applies and stores
    // the choice itself.
    if (wanted.reader == PlotReaderKind::Lua && wanted.luaFile.isEmpty()) {
        chooseLuaFile();
        return;
    }
    if (wanted.reader == PlotReaderKind::Regex && wanted.pattern.isEmpty()) {
        // The pattern comes first; the reader follows when it is typed.
        m_settings.reader = wanted.reader;
        showSettings();
        m_txtPattern->setFocus();
        return;
    }
    // On failure the warning is shown once, the reason cleared, and the controls put back to the
    // reader still in force.
    if (!applyReader(wanted)) {
        warn(m_lastStatus);
        m_lastStatus.clear();
        showSettings();
        return;
    }
    showSettings();
    storeSettings();
}

void frmPlot::chooseLuaFile()
{
    const std::optional<QString> path = m_prompts.openFile(QStringLiteral("Plot with a Lua Function"),
                                                           QStringLiteral("Lua Files (*.LUA)|*.lua|All Files (*.*)|*.*"));
    // A cancelled chooser resets the controls, for example the reader combo after Lua was picked
    // there.
    if (!path) {
        showSettings();
        return;
    }
    PlotSettings wanted = m_settings;
    wanted.reader = PlotReaderKind::Lua;
    wanted.luaFile = *path;
    if (!applyReader(wanted)) {
        warn(m_lastStatus);
        m_lastStatus.clear();
        showSettings();
        return;
    }
    showSettings();
    storeSettings();
}

void frmPlot::xChosen()
{
    m_settings.xMode = PlotXMode(m_cboX->currentIndex());
    // The series name is updated only when one is selected, so a stored name survives while the
    // list is still empty.
    if (m_cboXSeries->currentIndex() >= 0)
        m_settings.xSeries = m_cboXSeries->currentText();
    // Another X: the view follows the data again.
    m_viewport = PlotViewport();
    showSettings();
    storeSettings();
    changed();
}

void frmPlot::storeSettings()
{
    // A failed save is only reported; the settings in memory stay in force.
    if (const Result r = m_settings.save(m_store, m_section); !r)
        warn(r.error());
}

void frmPlot::warn(const QString &text)
{
    m_prompts.message(text, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}

void frmPlot::setPaused(bool paused)
{
    m_paused = paused;
    // The row reached at the moment of the toggle marks where a paused plot stops drawing.
    // statusText() also counts the lines since it.
    m_pausedRow = m_feed.history().endRow();
    {
        // Blocked so a call not made by the button cannot toggle it into setPaused() again.
        const QSignalBlocker block(m_cmdPause);
        m_cmdPause->setChecked(paused);
    }
    m_cmdPause->setText(paused ? QStringLiteral("Run") : QStringLiteral("Pause"));
    changed();
}

void frmPlot::clearPlot()
{
    m_feed.clear();
    m_pausedRow = 0;
    // After clearing, the view follows the data again.
    m_viewport = PlotViewport();
    changed();
}

void frmPlot::changed()
{
    // No drawing happens here; the limiter decides when showFrame() runs.
    m_limiter.request();
}

qint64 frmPlot::drawnRowLimit() const
{
    // This is an end row, not the last row: drawing covers rows before it.
    return m_paused ? m_pausedRow : m_feed.history().endRow();
}

void frmPlot::legendMenu(int series, const QPoint &globalPos)
{
    if (series >= m_series.size())
        return;
    QMenu menu(this);
    QAction *right = menu.addAction(QStringLiteral("Right Y Axis"));
    right->setObjectName(QStringLiteral("actPlotRightAxis"));
    right->setCheckable(true);
    right->setChecked(m_series[series].right);
    QAction *shown = menu.addAction(QStringLiteral("Show"));
    shown->setCheckable(true);
    shown->setChecked(m_series[series].visible);
    // A dismissed menu returns null, so neither choice flips.
    QAction *chosen = menu.exec(globalPos);
    if (chosen == right)
        m_series[series].right = !m_series[series].right;
    else if (chosen == shown)
        m_series[series].visible = !m_series[series].visible;
    changed();
}

// Returns the X of the first and last drawn rows, or 0..1 when there are none. For example,
// firstRow 100 and limit 250 give 100..249 for sample numbers. Time modes divide the ns times by
// 1e9 to get seconds, and X-Y takes the min and max of the X series.
std::pair<double, double> frmPlot::dataExtent(qint64 limit) const
{
    const PlotHistory &h = m_feed.history();
    if (limit <= h.firstRow())
        return {0, 1};
    switch (m_settings.xMode) {
    case PlotXMode::Sample: return {double(h.firstRow()), double(limit - 1)};
    case PlotXMode::XY: {
        const int xs = int(m_feed.seriesNames().indexOf(m_settings.xSeries));
        const PlotHistory::MinMax mm = h.range(xs, h.firstRow(), limit);
        return mm.any() ? std::pair(mm.min, mm.max) : std::pair(0.0, 1.0);
    }
    default: return {double(h.timeAt(h.firstRow())) / 1e9, double(h.timeAt(limit - 1)) / 1e9};
    }
}

void frmPlot::zoom(double factor, double xFraction)
{
    // xFraction is the pointer's place across the range shown. For example, with 10..30 shown and
    // xFraction 0.25, the anchor is 15.
    const auto [a, b] = m_viewport.range(m_firstX, m_lastX);
    m_viewport.zoom(factor, a + xFraction * (b - a), m_firstX, m_lastX);
    changed();
}

void frmPlot::pan(double xFraction)
{
    const auto [a, b] = m_viewport.range(m_firstX, m_lastX);
    // The fraction is turned into X units and negated. With 10..30 shown, an xFraction of 0.1
    // moves the range by -2.
    m_viewport.pan(-xFraction * (b - a), m_firstX, m_lastX);
    changed();
}

void frmPlot::follow()
{
    m_viewport.follow(m_firstX, m_lastX);
    changed();
}

std::pair<double, double> frmPlot::yRange(bool right, double lo, double hi) const
{
    QCheckBox *autoBox = right ? m_chkRightAuto : m_chkLeftAuto;
    // The typed limits are used only when both parse and max is above min; otherwise the range
    // comes from the data.
    if (!autoBox->isChecked()) {
        double a = 0, b = 0;
        if (numberIn(right ? m_txtRightMin : m_txtLeftMin, &a) && numberIn(right ? m_txtRightMax : m_txtLeftMax, &b)
            && b > a)
            return {a, b};
    }
    // With no data, lo is still +inf and hi -inf (and NaN also fails the test), so the axis shows
    // 0..1.
    if (!(lo <= hi))
        return {0, 1};
    // A flat series is widened by 0.5 on each side, so all values at 5 show 4.5..5.5. Otherwise a
    // 5% margin is added, so 0..100 shows -5..105.
    if (hi - lo < 1e-12 * std::max(1.0, std::fabs(hi)))
        return {lo - 0.5, hi + 0.5};
    const double pad = (hi - lo) * 0.05;
    return {lo - pad, hi + pad};
}

QString frmPlot::xText(double x) const
{
    switch (m_settings.xMode) {
    case PlotXMode::Sample: return QStringLiteral("Sample %1").arg(qint64(x));
    case PlotXMode::TimeOfDay: {
        // Wall ms = window start + the feed's start after it + x in ms. For example, a feed that
        // started 2 s after the window, at x = 1.5, shows the window's start time plus 3.5 s.
        const qint64 wall = m_startWallMs + (m_feed.startNs() - m_anchorClockNs) / 1000000 + qint64(std::llround(x * 1000));
        return QDateTime::fromMSecsSinceEpoch(wall).time().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    case PlotXMode::XY: return QStringLiteral("X %1").arg(plotValueText(x));
    default: return QStringLiteral("%1 s").arg(x, 0, 'f', 3);
    }
}

void frmPlot::showFrame()
{
    // The limiter is told of the frame before any work is done on it.
    m_limiter.shownNow();
    const PlotHistory &h = m_feed.history();
    const QStringList &names = m_feed.seriesNames();
    // m_series only grows and is kept by index, so each series keeps its visibility and axis
    // choice across frames.
    while (m_series.size() < names.size())
        m_series << SeriesState();
    // The list is rebuilt only when the number of series changes. It selects the stored X series,
    // or nothing (-1) when that name is absent.
    if (m_cboXSeries->count() != names.size()) {
        const QSignalBlocker block(m_cboXSeries);
        m_cboXSeries->clear();
        m_cboXSeries->addItems(names);
        m_cboXSeries->setCurrentIndex(int(names.indexOf(m_settings.xSeries)));
    }
    if (const QString stop = m_feed.reader() ? m_feed.reader()->takeStopMessage() : QString(); !stop.isEmpty()) {
        // Not from inside the road in: at the next turn of the event loop.
        QTimer::singleShot(0, this, [this, stop] { warn(stop); });
    }

    // A paused plot keeps drawing only the rows it had when paused.
    const qint64 limit = drawnRowLimit();
    m_shownRows = limit;
    const bool xy = m_settings.xMode == PlotXMode::XY;
    const int xSeries = xy ? int(names.indexOf(m_settings.xSeries)) : -1;
    // The drawn extent is kept because zoom(), pan() and follow() run between frames and need it.
    std::tie(m_firstX, m_lastX) = dataExtent(limit);
    auto [x0, x1] = m_viewport.range(m_firstX, m_lastX);
    // An empty, reversed or NaN range becomes one unit wide; a single sample at 5 shows 5..6.
    if (!(x1 > x0))
        x1 = x0 + 1;

    PlotScene scene;
    scene.xy = xy;
    scene.x0 = x0;
    scene.x1 = x1;
    bool anyRight = false;
    // The right axis is drawn only when a visible series uses it. The plot area depends on that,
    // and its width sets the number of columns the data is reduced to.
    for (int s = 0; s < names.size(); ++s)
        anyRight = anyRight || (m_series[s].right && m_series[s].visible);
    scene.hasRight = anyRight;
    const QRect area = m_view->plotArea(names, anyRight, m_view->size());
    m_areaWidth = std::max(1, area.width());

    const PlotReduction reduction(h, m_settings.xMode == PlotXMode::Sample ? PlotXKind::Sample : PlotXKind::Time, x0,
                                  x1, m_areaWidth, limit);
    std::vector<qint64> xyRows;
    // In X-Y mode the points come from the rows that xySampleRows() picks between the first row
    // and the limit, bounded by xyBound.
    if (xy && xSeries >= 0)
        xyRows = xySampleRows(h.firstRow(), limit, xyBound);
    // Each axis starts at +inf/-inf, so an axis without data reaches yRange() with lo above hi.
    double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int s = 0; s < names.size(); ++s) {
        PlotSceneSeries out;
        out.name = names[s];
        out.colour = colourOf(s);
        // The series used for X is not drawn as a Y series.
        out.visible = m_series[s].visible && s != xSeries;
        out.right = m_series[s].right;
        const int axis = out.right ? 1 : 0;
        if (out.visible && xy) {
            for (const qint64 r : xyRows) {
                const double x = h.valueAt(xSeries, r);
                const double y = h.valueAt(s, r);
                if (std::isnan(x) || std::isnan(y))
                    continue;
                out.points.emplace_back(x, y);
                // All points are drawn, but only those with X in view set the automatic Y range,
                // so the range fits the visible part.
                if (x >= x0 && x <= x1) {
                    lo[axis] = std::min(lo[axis], y);
                    hi[axis] = std::max(hi[axis], y);
                }
            }
        } else if (out.visible) {
            reduction.reduce(s, out.reduced);
            for (const PlotColumn &c : out.reduced.columns) {
                if (c.any()) {
                    lo[axis] = std::min(lo[axis], c.min);
                    hi[axis] = std::max(hi[axis], c.max);
                }
            }
        }
        scene.series << std::move(out);
    }
    std::tie(scene.left0, scene.left1) = yRange(false, lo[0], hi[0]);
    std::tie(scene.right0, scene.right1) = yRange(true, lo[1], hi[1]);
    // There is about one X mark per 110 pixels and one Y mark per 50, never fewer than 2; 880
    // pixels give 8 X marks.
    const int xMarks = std::max(2, m_areaWidth / 110);
    const int yMarks = std::max(2, area.height() / 50);
    switch (m_settings.xMode) {
    case PlotXMode::TimeOfDay: {
        const qint64 startWall = m_startWallMs + (m_feed.startNs() - m_anchorClockNs) / 1000000;
        // The UTC offset is taken at the feed's start, and the time-of-day ticks use it.
        m_utcOffsetS = QDateTime::fromMSecsSinceEpoch(startWall).offsetFromUtc();
        scene.xTicks = timeOfDayTicks(x0, x1, xMarks, startWall, m_utcOffsetS);
        scene.xTitle = QStringLiteral("Time of day");
        break;
    }
    case PlotXMode::Sample:
        scene.xTicks = numberTicks(x0, x1, xMarks);
        scene.xTitle = QStringLiteral("Sample number");
        break;
    case PlotXMode::XY:
        scene.xTicks = numberTicks(x0, x1, xMarks);
        scene.xTitle = xSeries >= 0 ? names[xSeries] : QStringLiteral("Choose the series for X");
        break;
    default:
        scene.xTicks = durationTicks(x0, x1, xMarks);
        scene.xTitle = QStringLiteral("Seconds since start");
        break;
    }
    scene.leftTicks = numberTicks(scene.left0, scene.left1, yMarks);
    scene.rightTicks = numberTicks(scene.right0, scene.right1, yMarks);
    if (limit <= h.firstRow())
        scene.note = m_feed.reader() ? QStringLiteral("Waiting for lines with numbers...")
                                     : QStringLiteral("Choose how to read the lines.");
    // Pausing takes precedence over the hint to follow again.
    if (m_paused)
        scene.banner = QStringLiteral("Paused");
    else if (!m_viewport.following())
        scene.banner = QStringLiteral("Double-click to follow");

    // The hover: the values of the row at the pointer (the last one in its
    // column, or the nearest on either side).
    if (m_hover >= 0 && m_hover < m_areaWidth && limit > h.firstRow() && !xy) {
        // Uses the last row of the pointer's column. For example, if column 3 holds rows 40..44,
        // rowOfColumn(4) is 45, so the row is 44. An empty column gives a row below its own start,
        // so the first row after it is taken instead, capped at the last row.
        qint64 row = reduction.rowOfColumn(m_hover + 1) - 1;
        if (row < reduction.rowOfColumn(m_hover))
            row = std::min(reduction.rowOfColumn(m_hover), limit - 1);
        row = std::clamp(row, h.firstRow(), limit - 1);
        const double x = reduction.xOf(row);
        // The column is placed from the chosen row's own X and clamped to the plot area.
        scene.hoverColumn = int(std::clamp(reduction.columnOf(x), 0.0, double(m_areaWidth - 1)));
        scene.hover << xText(x);
        for (int s = 0; s < names.size(); ++s) {
            if (!m_series[s].visible)
                continue;
            const double v = h.valueAt(s, row);
            // A series with no value at that row shows "-".
            scene.hover << QStringLiteral("%1: %2").arg(names[s], std::isnan(v) ? QStringLiteral("-") : plotValueText(v));
        }
    }
    m_view->setScene(std::move(scene));
    m_status->setText(statusText());
}

QString frmPlot::statusText() const
{
    const PlotHistory &h = m_feed.history();
    QStringList parts;
    // Lines and skipped lines are always shown; the other parts appear only when they apply.
    parts << QStringLiteral("%1 lines").arg(m_feed.linesRead());
    parts << QStringLiteral("%1 skipped").arg(m_feed.linesSkipped());
    if (m_feed.linesFailed() > 0)
        parts << QStringLiteral("%1 failed in Lua").arg(m_feed.linesFailed());
    if (h.dropped() > 0)
        parts << QStringLiteral("%1 oldest dropped").arg(h.dropped());
    if (m_feed.seriesLeftOut() > 0)
        parts << QStringLiteral("%1 series left out (at most %2)").arg(m_feed.seriesLeftOut()).arg(PlotHistory::maxSeries);
    if (m_feed.reader() && m_feed.reader()->stopped())
        parts << QStringLiteral("the Lua reader stopped");
    if (m_paused)
        parts << QStringLiteral("paused, %1 lines since").arg(h.endRow() - m_pausedRow);
    return parts.join(QStringLiteral(", "));
}

void frmPlot::exportCsv()
{
    const std::optional<QString> path =
        m_prompts.openFile(QStringLiteral("Export Plot to CSV"), QStringLiteral("CSV Files (*.CSV)|*.csv|All Files (*.*)|*.*"));
    if (!path)
        return;
    // Only Yes replaces an existing file; No and Cancel both stop the export.
    if (QFileInfo::exists(*path)
        && m_prompts.message(QStringLiteral("Replace existing file - ") + *path + QStringLiteral("?"),
                             Prompts::Icon::Question, Prompts::Buttons::YesNoCancel, applicationTitle())
               != Prompts::Answer::Yes)
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled export leaves an existing file as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) {
        warn(QStringLiteral("The CSV file \"%1\" cannot be written: %2.").arg(*path, file.errorString()));
        return;
    }
    // Lines that come while the file is written wait, and are read after.
    m_feed.hold(true);
    std::unique_ptr<QProgressDialog> progress;
    const Result r = PlotCsv::write(file, m_feed.history(), m_feed.seriesNames(), [&](qint64 done, qint64 total) {
        // The dialog is made inside the callback, and only for exports over four steps of rows.
        // Its scale is 0..1000, so 250 of 1000 rows shows 250. Returning false after Cancel ends
        // the write.
        if (!progress && total > 4 * PlotCsv::stepRows) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Writing %1...").arg(QFileInfo(*path).fileName()),
                                                         QStringLiteral("Cancel"), 0, 1000, this);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
        }
        if (progress) {
            progress->setValue(int(done * 1000 / std::max<qint64>(total, 1)));
            return !progress->wasCanceled();
        }
        return true;
    });
    // The dialog is closed before the feed is released.
    progress.reset();
    m_feed.hold(false);
    if (!r) {
        // A failed or cancelled write is discarded, not committed.
        file.cancelWriting();
        warn(QStringLiteral("The CSV file \"%1\" was not written: %2").arg(*path, r.error()));
        return;
    }
    if (!file.commit())
        warn(QStringLiteral("The CSV file \"%1\" cannot be written: %2.").arg(*path, file.errorString()));
}

void frmPlot::saveImage()
{
    const std::optional<QString> path = m_prompts.openFile(
        QStringLiteral("Save Plot Image"), QStringLiteral("PNG Images (*.PNG)|*.png|SVG Images (*.SVG)|*.svg"));
    if (!path)
        return;
    // The suffix is lowercased, so "PLOT.PNG" is accepted.
    const QString suffix = QFileInfo(*path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
        warn(QStringLiteral("The name \"%1\" must end in .png or .svg.").arg(*path));
        return;
    }
    if (QFileInfo::exists(*path)
        && m_prompts.message(QStringLiteral("Replace existing file - ") + *path + QStringLiteral("?"),
                             Prompts::Icon::Question, Prompts::Buttons::YesNoCancel, applicationTitle())
               != Prompts::Answer::Yes)
        return;
    // The image uses the view's current size and scene, so it matches what the window shows.
    const QRect rect(QPoint(0, 0), m_view->size());
    bool ok = false;
    QString why;
    if (suffix == QLatin1String("svg")) {
        QSaveFile file(*path);
        if (file.open(QIODevice::WriteOnly)) {
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(rect.size());
            svg.setViewBox(rect);
            svg.setTitle(windowTitle());
            {
                // The painter is scoped so it finishes painting the SVG before the file is
                // committed.
                QPainter p(&svg);
                PlotView::paintScene(p, rect, m_view->scene(), m_view->font());
            }
            ok = file.commit();
        }
        why = file.errorString();
    } else {
        QImage image(rect.size(), QImage::Format_RGB32);
        {
            // The painter ends before the image is saved.
            QPainter p(&image);
            PlotView::paintScene(p, rect, m_view->scene(), m_view->font());
        }
        QSaveFile file(*path);
        // Opening, saving and committing run in turn, and each runs only when the step before it
        // succeeded.
        ok = file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
        why = file.errorString();
    }
    if (!ok)
        warn(QStringLiteral("The image \"%1\" cannot be written: %2.").arg(*path, why));
}
