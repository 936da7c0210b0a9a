/*
 * A QLabel that paints its text itself, elided in the middle to fit the space textArea computes
 * from the label's margin, indent and frame. When the text is cut, the tooltip shows the full text
 * after any tooltip of the panel's own.
 */
#include "app/ui/statuspanel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QRect StatusPanel::textArea() const
{
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // As a plain label does: a framed label without an indent of its own
    // keeps half an x from its frame.
    const int shift = indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    if (QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignRight)
        area.setRight(area.right() - shift);
    else
        area.setLeft(area.left() + shift);
    return area;
}

QString StatusPanel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width());
}

QSize StatusPanel::minimumSizeHint() const
{
    // The width comes from minimumWidth, not from the text, so a long text is elided instead of
    // widening the status bar.
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

bool StatusPanel::event(QEvent *e)
{
    // The tooltip is replaced only when the text is elided; otherwise the label's usual tooltip
    // handling runs.
    if (e->type() == QEvent::ToolTip && shownText() != text()) {
        const auto *help = static_cast<QHelpEvent *>(e);
        // E.g. tooltip "Port" and text "COM3 9600,N,8,1" give "Port" and the full text on the next
        // line.
        const QString tip = toolTip().isEmpty() ? text() : toolTip() + QLatin1Char('\n') + text();
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(e);
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textArea(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}
