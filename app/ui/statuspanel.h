#pragma once

#include <QLabel>

// A status bar panel whose text, when longer than the panel, is shown
// shortened in the middle, so that its start and its end (often a file name)
// stay readable and the panels beside it keep room for their own texts. The
// tooltip then adds the whole text. text() is always the whole text.
class StatusPanel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as the panel shows it now.
    QString shownText() const;

    // The panel may be narrower than its text, down to its minimum width.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textArea() const;
};
