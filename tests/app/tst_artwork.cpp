/*
 * Checks the program's pictures and the splash screen. Each SVG resource must have the shape of
 * the box it is shown in and paint a fair share of it, and the main window and the splash must
 * find and draw their pictures. The splash's panel and its text lines must sit at fixed places
 * with fixed fonts, and buildMonth must turn a compiler date into a month and year. paintedPixels,
 * which counts pixels with any alpha, serves as the measure of whether something was drawn.
 */
#include "app/ui/frmsplash1.h"
#include "app/ui/frmterminal.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Pixels that a drawing covers at all: a picture that fails to load, or
// draws outside its box, covers none.
int paintedPixels(const QImage &image)
{
    // Converting first lets qAlpha read the alpha from any source format. A null pixmap gives an
    // empty image and a count of 0.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0;
    return count;
}

int paintedPixels(const QLabel *label)
{
    return paintedPixels(label->pixmap().toImage());
}

} // namespace

class TestArtwork : public QObject
{
    Q_OBJECT
private slots:
    void picturesDrawAtTheirSize_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QSize>("shownAt");
        // Each row pairs a resource with the size at which the program shows it.
        QTest::newRow("window icon") << ":/icons/velmora.svg" << QSize(32, 32);
        for (const char *icon : {"openlog", "closelog", "dial", "hangup", "properties", "sendfile", "editcommands",
                                 "cleardisplay"})
            QTest::newRow(icon) << QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon)) << QSize(20, 20);
        QTest::newRow("connected") << ":/icons/connected.svg" << QSize(88, 40);
        QTest::newRow("not connected") << ":/icons/notconnected.svg" << QSize(82, 36);
        QTest::newRow("corner picture") << ":/icons/picture1.svg" << QSize(257, 57);
        QTest::newRow("splash logo") << ":/splash/logo.svg" << QSize(255, 59);
        QTest::newRow("splash banner") << ":/splash/banner.svg" << QSize(388, 31);
    }

    void picturesDrawAtTheirSize()
    {
        QFETCH(QString, resource);
        QFETCH(QSize, shownAt);
        QSvgRenderer svg(resource);
        QVERIFY2(svg.isValid(), qPrintable(resource));

        // The window stretches each picture to its box: a drawing of another
        // shape would show distorted.
        const QSizeF box = svg.viewBoxF().size();
        // Compares the view box's width-to-height ratio with the box's ratio within 2 percent. For
        // example, 88 x 40 gives 2.2, so the drawing must lie within 2.2 ± 0.044.
        const qreal drawn = box.width() / box.height();
        const qreal shown = qreal(shownAt.width()) / shownAt.height();
        QVERIFY2(qAbs(drawn - shown) / shown < 0.02, qPrintable(QStringLiteral("%1 vs %2").arg(drawn).arg(shown)));

        QImage image(shownAt, QImage::Format_ARGB32_Premultiplied);
        // Starting transparent means only what the drawing paints is counted.
        image.fill(Qt::transparent);
        QPainter p(&image);
        // render scales the view box to the whole image.
        svg.render(&p);
        p.end();
        const int area = shownAt.width() * shownAt.height();
        // The drawing must cover more than a fifth of the box: for 20 x 20, more than 80 of the
        // 400 pixels.
        QVERIFY2(paintedPixels(image) > area / 5, qPrintable(QString::number(paintedPixels(image))));
    }

    void mainWindowFindsEveryPicture()
    {
        frmTerminal w;
        QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
        for (const char *key : {"OpenLogFile", "CloseLogFile", "DialPhoneNumber", "HangUpPhone", "Properties",
                                "TransmitTextFile", "EditCommands", "Clear Display"}) {
            QAction *button = w.toolbarButton(QLatin1String(key));
            QVERIFY2(button, key);
            // At toolbar size the bar is lower: more than 40 of the 400 pixels.
            QVERIFY2(paintedPixels(button->icon().pixmap(20, 20).toImage()) > 40, key);
        }
        for (const char *name : {"imgConnected", "imgNotConnected", "Picture1"}) {
            auto *picture = w.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(picture, name);
            // The same one-fifth share, measured against the label's own size.
            QVERIFY2(paintedPixels(picture) > picture->width() * picture->height() / 5, name);
        }
    }

    void splashPanelAndPictures()
    {
        frmSplash1 splash;
        // The splash is a frameless splash window with no title.
        QVERIFY(splash.windowFlags().testFlag(Qt::SplashScreen));
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash.windowTitle().isEmpty());

        auto *panel = splash.findChild<QFrame *>(QStringLiteral("fraSplash"));
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(483, 307));
        QCOMPARE(panel->frameShape(), QFrame::NoFrame);
        QVERIFY(panel->autoFillBackground());
        // The panel fills its background with the splash palette's HighlightedText colour.
        QCOMPARE(panel->palette().color(QPalette::Window), splash.palette().color(QPalette::HighlightedText));
        // The panel covers the whole client area inside the fixed border.
        QCOMPARE(splash.contentsRect(), panel->geometry());

        // The two sizes are the same as those in the splash rows of picturesDrawAtTheirSize, so
        // the shape check covers them as shown here.
        const QList<std::pair<const char *, QRect>> pictures = {{"picLogo", QRect(33, 72, 255, 59)},
                                                                 {"Image1", QRect(49, 128, 388, 31)}};
        for (const auto &[name, geometry] : pictures) {
            auto *picture = panel->findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(picture, name);
            QCOMPARE(picture->geometry(), geometry);
            QVERIFY2(paintedPixels(picture) > geometry.width() * geometry.height() / 5, name);
        }
    }

    void splashLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<QString>("pattern");
        // Each row gives a label's name, its position, its point size and a pattern its text must
        // match.
        QTest::newRow("version") << "lblVersion" << QPoint(222, 192) << 12.0 << "^Version 2\\.1 Beta$";
        QTest::newRow("date") << "lblDate" << QPoint(225, 216) << 12.0
                              << "^(January|February|March|April|May|June|July|August|September|October|November|"
                                 "December) 20\\d\\d$";
        QTest::newRow("e-mail") << "lblEmail" << QPoint(225, 240) << 9.75 << "\\S+@\\S+\\.\\S+";
        QTest::newRow("web") << "lblWeb" << QPoint(225, 256) << 9.75 << "\\w+\\.\\w+";
    }

    void splashLines()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, at);
        QFETCH(qreal, points);
        QFETCH(QString, pattern);
        frmSplash1 splash;
        auto *panel = splash.findChild<QFrame *>(QStringLiteral("fraSplash"));
        QVERIFY(panel);
        auto *line = panel->findChild<QLabel *>(name);
        QVERIFY(line);
        // The text is checked against a pattern rather than fixed words.
        QVERIFY2(QRegularExpression(pattern).match(line->text()).hasMatch(), qPrintable(line->text()));
        QCOMPARE(line->pos(), at);
        QCOMPARE(line->font().pointSizeF(), points);
        QVERIFY(line->font().bold());
        // Sized to its text, and the text stays inside the panel.
        QVERIFY(line->width() >= line->fontMetrics().horizontalAdvance(line->text()));
        QVERIFY(line->height() >= line->fontMetrics().height());
        // 483 is the panel's width.
        QVERIFY2(line->geometry().right() < 483, qPrintable(QString::number(line->geometry().right())));
    }

    void splashShowsCentred()
    {
        frmSplash1 splash;
        splash.show();
        const QRect screen = splash.screen()->availableGeometry();
        // Centred on the available screen area within 2 pixels, Manhattan distance, to allow for
        // rounding.
        QVERIFY((splash.frameGeometry().center() - screen.center()).manhattanLength() <= 2);
        splash.hide();
        QVERIFY(!splash.isVisible());
    }

    void buildMonth_data()
    {
        // compilerDate has the form of the standard __DATE__ macro, "Mmm dd yyyy", with a
        // one-digit day padded by a space.
        QTest::addColumn<QByteArray>("compilerDate");
        QTest::addColumn<QString>("month");
        QTest::newRow("one-digit day") << QByteArray("Dec  5 2026") << "December 2026";
        QTest::newRow("two-digit day") << QByteArray("Jan 31 2025") << "January 2025";
        QTest::newRow("september") << QByteArray("Sep 10 2024") << "September 2024";
        // A date that does not exist, a month that is not known, or an empty string all give an
        // empty result.
        QTest::newRow("no day 31 in June") << QByteArray("Jun 31 2024") << "";
        QTest::newRow("unknown month") << QByteArray("Foo 12 2026") << "";
        QTest::newRow("empty") << QByteArray("") << "";
    }

    void buildMonth()
    {
        QFETCH(QByteArray, compilerDate);
        QFETCH(QString, month);
        // buildMonth takes the raw C string, as __DATE__ supplies it.
        QCOMPARE(frmSplash1::buildMonth(compilerDate.constData()), month);
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
