#pragma once

#include "plot/plotreduction.h"
#include "plot/plotticks.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <vector>

class QPainter;

// One series as drawn: its reduced columns, or its X-Y points in data units.
struct PlotSceneSeries
{
    QString name;
    QColor colour;
    bool visible = true;
    bool right = false;   // on the second Y axis
    PlotReducedSeries reduced;
    std::vector<QPointF> points;
};

// Everything one frame draws, made by the window from the history.
struct PlotScene
{
    QList<PlotSceneSeries> series;
    bool xy = false;
    double x0 = 0, x1 = 1;
    double left0 = 0, left1 = 1;
    double right0 = 0, right1 = 1;
    bool hasRight = false;
    QList<PlotTick> xTicks, leftTicks, rightTicks;
    QString xTitle;
    QString note;           // shown in the middle when there is nothing to draw
    int hoverColumn = -1;   // the pixel column the hover text is for
    QStringList hover;      // its lines: X first, then "name: value" per series
    QString banner;         // "Paused" and the like, top right
};

// The plot's drawing: a legend strip over the plot area, the axes with their
// marks, each series' columns as lines, and the hover text. Painted the same
// on the screen and into a PNG or SVG file.
class PlotView : public QWidget
{
    Q_OBJECT
public:
    explicit PlotView(QWidget *parent = nullptr);

    void setScene(PlotScene scene);
    const PlotScene &scene() const { return m_scene; }

    // The rectangle of the plot area for series of these names, in a view of
    // this size; its width is the number of pixel columns to reduce to.
    QRect plotArea(const QStringList &names, bool hasRight, const QSize &size) const;
    QRect plotArea() const;

    // Draws scene into rect of painter (the screen, an image or SVG).
    static void paintScene(QPainter &p, const QRect &rect, const PlotScene &scene, const QFont &font);

    // Frames painted so far.
    qint64 frames() const { return m_frames; }

signals:
    // The wheel turned over the plot area at pixel column x (fractions of
    // the width): factor below 1 zooms in.
    void zoomed(double factor, double xFraction);
    // Dragged by a fraction of the width (positive: the data moves right).
    void panned(double xFraction, double yFraction);
    void followRequested();
    void hoverMoved(int column);   // -1 when the pointer left
    void legendClicked(int series);
    void legendMenuRequested(int series, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    int legendAt(const QPoint &pos) const;

    PlotScene m_scene;
    bool m_dragging = false;
    QPoint m_dragFrom;
    qint64 m_frames = 0;
};
