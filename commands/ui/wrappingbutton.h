#pragma once

#include <QPushButton>

class QStyleOptionButton;

// A push button whose caption wraps onto as many lines as its width needs.
class WrappingButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // Makes the font smaller, down to minimumPoints, until the wrapped
    // caption fits the button as it is placed now.
    void shrinkTextToFit(qreal minimumPoints);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect captionArea(const QStyleOptionButton &option) const;
    static constexpr int captionFlags = Qt::AlignCenter | Qt::TextWordWrap;
};
