#pragma once

#include <QFrame>

class QLabel;

// The splash window: product logo, version, build month and where to reach
// the makers. It has no behaviour of its own; start-up and About show it for
// a few seconds and hide it again. It is created once and kept.
//
// Children by objectName: fraSplash (the white panel filling the client area),
// picLogo, Image1, lblVersion, lblDate, lblEmail, lblWeb. Positions are in
// client-area coordinates, that is inside fraSplash.
class frmSplash1 : public QFrame
{
    Q_OBJECT
public:
    explicit frmSplash1(QWidget *parent = nullptr);

    // The month a compiler date in the form of __DATE__ ("Dec  5 2026") falls
    // in, written out: "December 2026". Empty when the text is not such a date.
    static QString buildMonth(const char *compilerDate);

    static constexpr int clientWidth = 483;
    static constexpr int clientHeight = 307;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addLine(QWidget *panel, const char *name, const QString &text, QPoint at, qreal points);
};
