/*
 * Shows an SVG resource as a pixmap drawn at the widget's current size, and emits clicked when a
 * left-button press is released inside the widget.
 */
#include "app/ui/clickableimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

ClickableImage::ClickableImage(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableImage::setSvg(const QString &resource)
{
    QSvgRenderer svg(resource);
    const qreal dpr = devicePixelRatioF();
    // The size is read now, so the geometry must be set first; a later resize keeps the old
    // pixmap.
    QPixmap pm(size() * dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    svg.render(&p);
    p.end();
    pm.setDevicePixelRatio(dpr);
    setPixmap(pm);
}

void ClickableImage::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
