#pragma once

#include <QLabel>

// A stored picture that reports clicks, like the connection pictures.
class ClickableImage : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableImage(QWidget *parent = nullptr);

    // Shows the SVG resource scaled to the widget's size.
    void setSvg(const QString &resource);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
