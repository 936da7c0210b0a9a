/*
 * Lays out and paints a PlotScene and turns mouse input into signals for the window. One layout
 * chain (legend rows, then their height, then the plot area) serves painting, hit tests and the
 * window's count of pixel columns, so all three agree on where the area lies. paintScene is static
 * and draws on any painter and rectangle. The view changes no data itself: zoom, pan, follow,
 * hover and legend actions leave as signals, as fractions of the area or area-relative columns.
 */
#include "plot/ui/plotview.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int leftMargin = 70;
constexpr int rightMarginAxis = 70;
constexpr int rightMarginPlain = 16;
constexpr int bottomMargin = 40;
constexpr int swatch = 12;

// Where each legend entry stands, in rows over the plot area.
QList<QRect> legendRects(const QList<PlotSceneSeries> &series, int width, const QFontMetrics &fm)
{
    QList<QRect> rects;
    const int h = fm.height() + 4;
    int x = leftMargin;
    int y = 4;
    for (const PlotSceneSeries &s : series) {
        const QString text = s.right ? s.name + QStringLiteral(" (right)") : s.name;
        const int w = swatch + 6 + fm.horizontalAdvance(text) + 14;
        // An entry that would pass 8 pixels short of the right edge starts a new row, unless it is
        // already first in its row, so an entry wider than the view stays on a row of its own.
        // Example: width 500, x at 400, entry 120 wide: 520 > 492, so it goes to x 70 one row
        // down.
        if (x + w > width - 8 && x > leftMargin) {
            x = leftMargin;
            y += h;
        }
        rects << QRect(x, y, w, h);
        x += w;
    }
    return rects;
}

int legendHeight(const QList<QRect> &rects, const QFontMetrics &fm)
{
    // With no series the strip still keeps one line of text plus 8 pixels above the area.
    return rects.isEmpty() ? fm.height() + 8 : rects.last().bottom() + 6;
}

QRect areaFor(const QList<QRect> &legend, bool hasRight, const QRect &rect, const QFontMetrics &fm)
{
    const int top = rect.top() + legendHeight(legend, fm) + 4;
    const int right = hasRight ? rightMarginAxis : rightMarginPlain;
    // The right margin is wide only when right-axis labels need room; the max calls keep the area
    // at least 10 pixels wide and tall in a small view, even if it then runs into the margins.
    return QRect(QPoint(rect.left() + leftMargin, top),
                 QPoint(std::max(rect.left() + leftMargin + 10, rect.right() - right),
                        std::max(top + 10, rect.bottom() - bottomMargin)));
}

QList<PlotSceneSeries> named(const QStringList &names, bool hasRight)
{
    QList<PlotSceneSeries> out;
    for (const QString &n : names) {
        PlotSceneSeries s;
        s.name = n;
        s.right = hasRight;   // the widest the legend gets
        out << s;
    }
    return out;
}

} // namespace

PlotView::PlotView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotView"));
    setMouseTracking(true);
    setMinimumSize(400, 250);
    // paintScene fills the whole rectangle white, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotView::setScene(PlotScene scene)
{
    m_scene = std::move(scene);
    update();
}

// Lays out from names and a size rather than the current scene, so the column count is known
// before the scene it sizes is built.
QRect PlotView::plotArea(const QStringList &names, bool hasRight, const QSize &size) const
{
    const QFontMetrics fm(font());
    const QRect rect(QPoint(0, 0), size);
    return areaFor(legendRects(named(names, hasRight), size.width(), fm), hasRight, rect, fm);
}

QRect PlotView::plotArea() const
{
    const QFontMetrics fm(font());
    return areaFor(legendRects(m_scene.series, width(), fm), m_scene.hasRight, rect(), fm);
}

void PlotView::paintScene(QPainter &p, const QRect &rect, const PlotScene &scene, const QFont &font)
{
    p.save();
    p.setFont(font);
    const QFontMetrics fm(font);
    p.fillRect(rect, Qt::white);
    const QList<QRect> local = legendRects(scene.series, rect.width(), fm);
    const QRect area = areaFor(local, scene.hasRight, rect, fm);
    // legendRects lays out from the origin while areaFor already offsets by rect, so only the
    // legend is moved when drawing into a rectangle not at (0,0).
    QList<QRect> legend = local;
    for (QRect &r : legend)
        r.translate(rect.topLeft());

    // The legend.
    for (qsizetype i = 0; i < scene.series.size(); ++i) {
        const PlotSceneSeries &s = scene.series[i];
        const QRect r = legend[i];
        const QRect box(r.left(), r.center().y() - swatch / 2, swatch, swatch);
        p.setPen(s.colour);
        if (s.visible)
            p.fillRect(box, s.colour);
        else
            p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(s.visible ? QColor(Qt::black) : QColor(Qt::gray));
        p.drawText(QRect(box.right() + 6, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   s.right ? s.name + QStringLiteral(" (right)") : s.name);
    }

    // The grid and the axes' marks.
    const auto xPix = [&](double x) { return area.left() + (x - scene.x0) / (scene.x1 - scene.x0) * area.width(); };
    const auto yPix = [&](double y, bool right) {
        const double lo = right ? scene.right0 : scene.left0;
        const double hi = right ? scene.right1 : scene.left1;
        return area.bottom() - (y - lo) / (hi - lo) * area.height();
    };
    p.setPen(QColor(232, 232, 232));
    for (const PlotTick &t : scene.xTicks)
        p.drawLine(QPointF(xPix(t.value), area.top()), QPointF(xPix(t.value), area.bottom()));
    for (const PlotTick &t : scene.leftTicks)
        p.drawLine(QPointF(area.left(), yPix(t.value, false)), QPointF(area.right(), yPix(t.value, false)));
    p.setPen(Qt::black);
    p.drawRect(area);
    for (const PlotTick &t : scene.xTicks) {
        const double x = xPix(t.value);
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 4));
        const int w = fm.horizontalAdvance(t.label);
        p.drawText(QPointF(x - w / 2.0, area.bottom() + 6 + fm.ascent()), t.label);
    }
    for (const PlotTick &t : scene.leftTicks) {
        const double y = yPix(t.value, false);
        p.drawLine(QPointF(area.left() - 4, y), QPointF(area.left(), y));
        p.drawText(QRectF(rect.left(), y - fm.height() / 2.0, leftMargin - 8, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, t.label);
    }
    if (scene.hasRight) {
        for (const PlotTick &t : scene.rightTicks) {
            const double y = yPix(t.value, true);
            p.drawLine(QPointF(area.right(), y), QPointF(area.right() + 4, y));
            p.drawText(QRectF(area.right() + 8, y - fm.height() / 2.0, rightMarginAxis - 8, fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, t.label);
        }
    }
    p.drawText(QRect(area.left(), area.bottom() + 6 + fm.height(), area.width(), fm.height() + 4), Qt::AlignCenter,
               scene.xTitle);

    // The series, clipped to the area.
    p.save();
    // The clip begins one pixel inside the frame's left and top lines, so series do not draw over
    // them.
    p.setClipRect(area.adjusted(1, 1, 0, 0));
    QPolygonF line;
    for (const PlotSceneSeries &s : scene.series) {
        if (!s.visible)
            continue;
        // One pixel wide: the thin-line path draws thousands of segments
        // per series in a frame where a wider pen would be stroked.
        QPen pen(s.colour, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        if (scene.xy) {
            // X-Y series replace the thin pen with 3-pixel round dots at each point's data
            // position; no line joins them.
            p.setPen(QPen(s.colour, 3, Qt::SolidLine, Qt::RoundCap));
            line.clear();
            for (const QPointF &pt : s.points)
                line << QPointF(xPix(pt.x()), yPix(pt.y(), s.right));
            p.drawPoints(line);
            continue;
        }
        line.clear();
        const PlotReducedSeries &r = s.reduced;
        if (r.hasBefore)
            line << QPointF(area.left() + r.beforeX, yPix(r.beforeValue, s.right));
        for (size_t c = 0; c < r.columns.size(); ++c) {
            const PlotColumn &col = r.columns[c];
            if (!col.any())
                continue;
            const double x = area.left() + double(c) + 0.5;
            line << QPointF(x, yPix(col.first, s.right));
            // A column with a spread draws first, min, max, then last on one vertical line, so the
            // whole range shows and the next column joins from the last value. Example: first 5,
            // min 2, max 9, last 4 adds 5, 2, 9, 4 at one x; with min equal to max only first is
            // added.
            if (col.min != col.max) {
                line << QPointF(x, yPix(col.min, s.right)) << QPointF(x, yPix(col.max, s.right));
                line << QPointF(x, yPix(col.last, s.right));
            }
        }
        if (r.hasAfter)
            line << QPointF(area.left() + r.afterX, yPix(r.afterValue, s.right));
        // One point gives no polyline segment, so it is drawn as a dot to stay visible.
        if (line.size() == 1)
            p.drawPoint(line.first());
        else
            p.drawPolyline(line);
    }
    p.restore();

    // The hover: a line at the column and the values beside it.
    if (scene.hoverColumn >= 0 && !scene.hover.isEmpty()) {
        const double x = area.left() + scene.hoverColumn + 0.5;
        p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        int w = 0;
        for (const QString &l : scene.hover)
            w = std::max(w, fm.horizontalAdvance(l));
        const int h = int(scene.hover.size()) * fm.height() + 8;
        QRect box(int(x) + 10, area.top() + 10, w + 12, h);
        // The box stands right of the line and moves to end 10 pixels left of it when it would
        // pass the area's right edge.
        if (box.right() > area.right())
            box.moveRight(int(x) - 10);
        p.fillRect(box, QColor(255, 255, 240, 230));
        p.setPen(Qt::black);
        p.drawRect(box);
        for (qsizetype i = 0; i < scene.hover.size(); ++i)
            p.drawText(QPointF(box.left() + 6, box.top() + 4 + fm.ascent() + i * fm.height()), scene.hover[i]);
    }
    if (!scene.note.isEmpty()) {
        p.setPen(Qt::darkGray);
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, scene.note);
    }
    if (!scene.banner.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(QColor(180, 0, 0));
        p.drawText(area.adjusted(0, 4, -8, 0), Qt::AlignTop | Qt::AlignRight, scene.banner);
    }
    p.restore();
}

void PlotView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintScene(p, rect(), m_scene, font());
    ++m_frames;
}

int PlotView::legendAt(const QPoint &pos) const
{
    const QList<QRect> rects = legendRects(m_scene.series, width(), QFontMetrics(font()));
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(pos))
            return int(i);
    }
    return -1;
}

void PlotView::wheelEvent(QWheelEvent *e)
{
    const QRect area = plotArea();
    // One wheel notch is 120 units, and each notch scales the span by 0.8, so a turn away from the
    // user zooms in and one towards it gives 1.25. Example: the pointer 100 pixels into an area
    // 400 wide sends xFraction 0.25; a horizontal-only turn gives 0 steps and is ignored.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0 || !area.contains(e->position().toPoint()))
        return;
    emit zoomed(std::pow(0.8, steps), (e->position().x() - area.left()) / std::max(1, area.width()));
    e->accept();
}

void PlotView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int legend = legendAt(e->position().toPoint());
    if (legend >= 0) {
        emit legendClicked(legend);
        return;
    }
    if (plotArea().contains(e->position().toPoint())) {
        m_dragging = true;
        m_dragFrom = e->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void PlotView::mouseMoveEvent(QMouseEvent *e)
{
    const QRect area = plotArea();
    const QPoint pos = e->position().toPoint();
    if (m_dragging) {
        // Each move sends only the step since the last one and moves the reference on, so the
        // window adds the steps up. Example: 40 pixels right in an area 400 wide sends 0.1.
        const QPoint d = pos - m_dragFrom;
        m_dragFrom = pos;
        if (!d.isNull())
            emit panned(double(d.x()) / std::max(1, area.width()), double(d.y()) / std::max(1, area.height()));
        return;
    }
    // The column counts from the area's left edge, as the scene's hoverColumn does; -1 means
    // outside the area.
    emit hoverMoved(area.contains(pos) ? pos.x() - area.left() : -1);
}

void PlotView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        unsetCursor();
    }
}

void PlotView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && plotArea().contains(e->position().toPoint()))
        emit followRequested();
}

void PlotView::leaveEvent(QEvent *)
{
    emit hoverMoved(-1);
}

void PlotView::contextMenuEvent(QContextMenuEvent *e)
{
    const int legend = legendAt(e->pos());
    if (legend >= 0)
        emit legendMenuRequested(legend, e->globalPos());
}
