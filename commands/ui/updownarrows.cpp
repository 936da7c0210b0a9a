/*
 * Builds the two arrow buttons, passes each click on as up() or down(), and splits the widget's
 * height between them on every resize.
 */
#include "commands/ui/updownarrows.h"

#include <QToolButton>

UpDownArrows::UpDownArrows(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRaise(false);
        // Tab focus only, so a click on an arrow leaves the focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->setIconSize(QSize(7, 7));
    }
    connect(m_up, &QToolButton::clicked, this, &UpDownArrows::up);
    connect(m_down, &QToolButton::clicked, this, &UpDownArrows::down);
}

void UpDownArrows::resizeEvent(QResizeEvent *)
{
    // An odd height goes to the down arrow: at 15 pixels, up gets 7 and down 8.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
