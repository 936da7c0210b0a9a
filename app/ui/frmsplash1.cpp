/*
 * Builds a fixed-size, frameless splash window: a plain box frame round a panel that fills the
 * client area, with two SVG pictures and four bold text lines placed at fixed client coordinates.
 * The build-month line comes from the compiler's __DATE__ through buildMonth. The window centres
 * itself on the screen each time it is shown, so it needs no placing by whoever shows it.
 */
#include "app/ui/frmsplash1.h"

#include "app/ui/clickableimage.h"
#include "base/ui/windowplace.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>

namespace {

// Dark navy of the logo's wordmark, so the lines read on the white panel
// whatever the colour scheme makes of ordinary text.
const QColor lineColour(0x15, 0x26, 0x3f);

} // namespace

frmSplash1::frmSplash1(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frmSplash1"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The frame is added on both sides, so the panel placed inside it gets exactly clientWidth by
    // clientHeight.
    setFixedSize(clientWidth + 2 * frameWidth(), clientHeight + 2 * frameWidth());

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("fraSplash"));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(frameWidth(), frameWidth(), clientWidth, clientHeight);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // The panel's background takes the palette's highlighted-text colour, and its text takes the
    // fixed navy.
    pal.setColor(QPalette::Window, pal.color(QPalette::HighlightedText));
    pal.setColor(QPalette::WindowText, lineColour);
    panel->setPalette(pal);

    auto picture = [panel](const char *name, const QRect &geometry, const QString &resource) {
        auto *p = new ClickableImage(panel);
        p->setObjectName(QLatin1String(name));
        // ClickableImage sets a pointing hand, which these pictures would wrongly suggest, so the
        // arrow is put back.
        p->setCursor(Qt::ArrowCursor);
        p->setGeometry(geometry);
        p->setSvg(resource);
    };
    picture("picLogo", QRect(33, 72, 255, 59), QStringLiteral(":/splash/logo.svg"));
    picture("Image1", QRect(49, 128, 388, 31), QStringLiteral(":/splash/banner.svg"));

    addLine(panel, "lblVersion", QStringLiteral("Version 2.1 Beta"), QPoint(222, 192), 12);
    // A date that does not parse gives an empty line, not an error.
    addLine(panel, "lblDate", buildMonth(__DATE__), QPoint(225, 216), 12);
    addLine(panel, "lblEmail", QStringLiteral("E-mail: support@velmora.invalid"), QPoint(225, 240), 9.75);
    addLine(panel, "lblWeb", QStringLiteral("Web: www.velmora.invalid"), QPoint(225, 256), 9.75);
}

QLabel *frmSplash1::addLine(QWidget *panel, const char *name, const QString &text, QPoint at, qreal points)
{
    auto *l = new QLabel(text, panel);
    l->setObjectName(QLatin1String(name));
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(true);
    l->setFont(f);
    l->move(at);
    // Only a position is given, so the label is sized to its text.
    l->adjustSize();
    return l;
}

QString frmSplash1::buildMonth(const char *compilerDate)
{
    // __DATE__ pads a one-digit day with a space: "Dec  5 2026".
    const QString text = QString::fromLatin1(compilerDate).simplified();
    // The C locale keeps English month names whatever the user's locale. After simplified, "Dec  5
    // 2026" is "Dec 5 2026", which the single d matches.
    const QDate date = QLocale::c().toDate(text, QStringLiteral("MMM d yyyy"));
    if (!date.isValid())
        return {};
    return QLocale::c().toString(date, QStringLiteral("MMMM yyyy"));
}

void frmSplash1::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Runs after the base handler, on every show and not only the first.
    centreOnScreen(this);
}
