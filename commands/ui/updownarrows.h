#pragma once

#include <QWidget>

class QToolButton;

// A pair of up and down arrows. It keeps no value of its own: each click on
// an arrow emits up() or down() once, and the caller steps its own index.
class UpDownArrows : public QWidget
{
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget *parent = nullptr);
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void up();
    void down();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_up;
    QToolButton *m_down;
};
