// View > Plot... on the fake port and clock: the item and its window, a
// sensor that prints "t:21.5 h:40.2" lines, the Y scale, Pause and Run,
// zoom, pan and follow, the X choices, the exports, and the end of the plot
// with its window.
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "display/receiver.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "plot/plotfeed.h"
#include "plot/ui/frmplot.h"
#include "plot/ui/plotcontroller.h"
#include "plot/ui/plotview.h"
#include "scriptedprompts.h"
#include "temporarystore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>
#include <cmath>

namespace {

struct Fixture
{
    TemporaryStore store;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    TerminalApp app{port, clock, prompts, store, QDir::currentPath()};
    frmTerminal *w = app.window();

    Fixture()
    {
        app.startUp();
        w->menuItem(QStringLiteral("mnuOpen"))->trigger();
    }
    frmPlot *openPlot()
    {
        w->menuItem(QStringLiteral("mnuPlot"))->trigger();
        return app.plot()->window();
    }
    template <typename T>
    T *control(const char *name) const
    {
        return app.plot()->window()->findChild<T *>(QLatin1String(name));
    }
    void choose(const char *combo, int index)
    {
        auto *c = control<QComboBox>(combo);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    // One line every 100 ms of the clock.
    void receive(const QByteArray &line)
    {
        clock.advance(100);
        port.receive(line);
        QCoreApplication::processEvents();
    }
    const PlotScene &frame()
    {
        app.plot()->window()->showFrame();
        return app.plot()->window()->view()->scene();
    }
};

QStringList namesOf(const PlotScene &scene)
{
    QStringList out;
    for (const PlotSceneSeries &s : scene.series)
        out << s.name;
    return out;
}

// The largest value drawn of series s.
double drawnMax(const PlotScene &scene, int s)
{
    double m = -INFINITY;
    for (const PlotColumn &c : scene.series[s].reduced.columns) {
        if (c.any())
            m = std::max(m, c.max);
    }
    return m;
}

} // namespace

class TestPlotWindow : public QObject
{
    Q_OBJECT

private slots:
    // "Plot..." is the View menu's last item; it opens one window, beside
    // the main window, named after the port.
    void menuItem()
    {
        Fixture f;
        auto *view = f.w->findChild<QMenu *>(QStringLiteral("mnuView"));
        const QList<QAction *> items = view->actions();
        QCOMPARE(items.last()->text(), QStringLiteral("&Plot..."));
        QCOMPARE(items.last()->objectName(), QStringLiteral("mnuPlot"));
        QCOMPARE(items[items.size() - 2]->text(), QStringLiteral("Find..."));
        QVERIFY(!f.app.plot()->window());
        frmPlot *plot = f.openPlot();
        QVERIFY(plot && plot->isVisible());
        QCOMPARE(plot->windowTitle(), QStringLiteral("Plot - Com1"));
        QVERIFY(!plot->isModal());
        QCOMPARE(f.openPlot(), plot);
        QCOMPARE(f.w->findChildren<frmPlot *>().size(), 1);
    }

    // A sensor printing labelled values: the labels become series in the
    // order they come, the panes still show every byte, the choice of
    // reader is kept.
    void sensor()
    {
        Fixture f;
        f.openPlot();
        f.choose("cboPlotReader", 1);
        QCOMPARE(f.store.store().text(QStringLiteral("Plot/Reader")), QStringLiteral("Labels"));
        f.receive("t:21.5 h:40.2\r\n");
        f.receive("t:21.7 h:40.1\r\nbooting...\r\n");
        f.receive("t:21.6 h:39.9 p:1013\r\n");
        const PlotScene &scene = f.frame();
        QCOMPARE(namesOf(scene), QStringList({"t", "h", "p"}));
        QCOMPARE(drawnMax(scene, 0), 21.7);
        QCOMPARE(drawnMax(scene, 1), 40.2);
        QCOMPARE(f.control<QLabel>("lblPlotStatus")->text(), QStringLiteral("3 lines, 1 skipped"));
        QVERIFY(f.w->txtTerm()->pane().text().contains("booting..."));
        QVERIFY(f.w->txtTerm()->pane().text().contains("t:21.6 h:39.9 p:1013"));
        // The X axis: seconds since the plot started, the lines 100 ms apart.
        QCOMPARE(scene.xTitle, QStringLiteral("Seconds since start"));
        QCOMPARE(scene.x0, 0.1);
        QCOMPARE(scene.x1, 0.3);
        // Another window starts with the reader kept.
        f.w->findChild<frmPlot *>()->close();
        QCoreApplication::processEvents();
        f.openPlot();
        QCOMPARE(f.control<QComboBox>("cboPlotReader")->currentIndex(), 1);
    }

    // A fixed Y scale is taken as typed; a scale that is no range leaves the
    // axis automatic.
    void yScale()
    {
        Fixture f;
        f.openPlot();
        f.receive("1 10\n");
        f.receive("3 30\n");
        QVERIFY(f.frame().left0 < 1 && f.frame().left1 > 30);
        f.control<QCheckBox>("chkPlotLeftAuto")->setChecked(false);
        f.control<QLineEdit>("txtPlotLeftMin")->setText(QStringLiteral("-5"));
        f.control<QLineEdit>("txtPlotLeftMax")->setText(QStringLiteral("2,5"));
        QCOMPARE(f.frame().left0, -5.0);
        QCOMPARE(f.frame().left1, 2.5);
        f.control<QLineEdit>("txtPlotLeftMax")->setText(QStringLiteral("-6"));
        QVERIFY(f.frame().left1 > 30);
    }

    // While paused the drawing stays as it was and every line is kept; Run
    // draws them all.
    void pauseAndRunLoseNothing()
    {
        Fixture f;
        frmPlot *plot = f.openPlot();
        for (int i = 1; i <= 10; ++i)
            f.receive(QByteArray::number(i) + "\n");
        QCOMPARE(drawnMax(f.frame(), 0), 10.0);
        f.control<QPushButton>("cmdPlotPause")->click();
        QCOMPARE(f.control<QPushButton>("cmdPlotPause")->text(), QStringLiteral("Run"));
        const double x1 = f.frame().x1;
        for (int i = 11; i <= 40; ++i)
            f.receive(QByteArray::number(i) + "\n");
        QCOMPARE(drawnMax(f.frame(), 0), 10.0);
        QCOMPARE(f.frame().x1, x1);
        QCOMPARE(f.frame().banner, QStringLiteral("Paused"));
        QCOMPARE(plot->drawnRowLimit(), qint64(10));
        QCOMPARE(f.app.plot()->feed()->history().rows(), qint64(40));
        QVERIFY(f.control<QLabel>("lblPlotStatus")->text().endsWith(QStringLiteral("paused, 30 lines since")));
        f.control<QPushButton>("cmdPlotPause")->click();
        QCOMPARE(drawnMax(f.frame(), 0), 40.0);
        QCOMPARE(plot->drawnRowLimit(), qint64(40));
        const PlotHistory &h = f.app.plot()->feed()->history();
        for (qint64 r = 0; r < 40; ++r)
            QCOMPARE(h.valueAt(0, r), double(r + 1));
    }

    // The wheel zooms (around the newest data while following), a drag pans
    // and stops following, a double click follows again.
    void zoomPanFollow()
    {
        Fixture f;
        frmPlot *plot = f.openPlot();
        for (int i = 0; i < 100; ++i)
            f.receive(QByteArray::number(i) + "\n");
        PlotView *view = plot->view();
        QCOMPARE(f.frame().x0, 0.1);
        QCOMPARE(f.frame().x1, 10.0);
        emit view->zoomed(0.5, 0.2);
        QVERIFY(std::abs(f.frame().x1 - 10.0) < 1e-9);
        QVERIFY(std::abs(f.frame().x0 - (10.0 - 0.5 * 9.9)) < 1e-9);
        emit view->panned(0.5, 0);
        const double x0 = f.frame().x0;
        QVERIFY(x0 < 5.05 - 2);
        QCOMPARE(f.frame().banner, QStringLiteral("Double-click to follow"));
        f.receive("100\n");
        QCOMPARE(f.frame().x0, x0);   // a range of its own stays put
        emit view->zoomed(0.5, 0.5);
        QVERIFY(f.frame().x1 - f.frame().x0 < 2.5);
        emit view->followRequested();
        f.receive("101\n");
        QVERIFY(std::abs(f.frame().x1 - 10.2) < 1e-9);
        QVERIFY(f.frame().banner.isEmpty());
    }

    // Sample number and X-Y as X.
    void xChoices()
    {
        Fixture f;
        f.openPlot();
        f.choose("cboPlotReader", 1);
        for (int i = 0; i < 50; ++i)
            f.receive("x:" + QByteArray::number(i) + " y:" + QByteArray::number(i * i) + "\n");
        f.choose("cboPlotX", 2);
        QCOMPARE(f.frame().xTitle, QStringLiteral("Sample number"));
        QCOMPARE(f.frame().x0, 0.0);
        QCOMPARE(f.frame().x1, 49.0);
        f.choose("cboPlotX", 3);
        f.choose("cboPlotXSeries", 0);
        const PlotScene &scene = f.frame();
        QVERIFY(scene.xy);
        QCOMPARE(scene.xTitle, QStringLiteral("x"));
        QVERIFY(!scene.series[0].visible);
        QCOMPARE(int(scene.series[1].points.size()), 50);
        QCOMPARE(scene.series[1].points.back(), QPointF(49, 2401));
        QCOMPARE(f.store.store().text(QStringLiteral("Plot/XAxis")), QStringLiteral("XY"));
        QCOMPARE(f.store.store().text(QStringLiteral("Plot/XSeries")), QStringLiteral("x"));
        f.choose("cboPlotX", 1);
        QCOMPARE(f.frame().xTitle, QStringLiteral("Time of day"));
        QVERIFY(!f.frame().xTicks.isEmpty());
    }

    // Ctrl+S: the CSV through a save dialog, asking before it replaces a
    // file; Ctrl+Shift+S: PNG or SVG by the name's ending.
    void exports()
    {
        Fixture f;
        frmPlot *plot = f.openPlot();
        f.choose("cboPlotReader", 1);
        f.receive("t:21.5 h:40.2\n");
        f.receive("h:40.5\n");
        f.frame();
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("plot.csv"));
        f.prompts.files << csv;
        plot->findChild<QAction *>(QStringLiteral("actPlotExportCsv"))->trigger();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("time,t,h\r\n0.100000,21.5,40.2\r\n0.200000,,40.5\r\n"));
        file.close();
        f.prompts.files << csv;
        f.prompts.answers << Prompts::Answer::No;
        f.receive("t:1 h:2\n");
        plot->findChild<QAction *>(QStringLiteral("actPlotExportCsv"))->trigger();
        QCOMPARE(f.prompts.messages().last().text, QStringLiteral("Replace existing file - %1?").arg(csv));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 3);

        QCOMPARE(plot->findChild<QAction *>(QStringLiteral("actPlotExportCsv"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_S));
        QAction *image = plot->findChild<QAction *>(QStringLiteral("actPlotSaveImage"));
        QCOMPARE(image->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        const QString png = dir.filePath(QStringLiteral("plot.png"));
        const QString svg = dir.filePath(QStringLiteral("plot.SVG"));
        f.prompts.files << png << svg << dir.filePath(QStringLiteral("plot.jpg"));
        image->trigger();
        image->trigger();
        image->trigger();
        const QImage read(png);
        QCOMPARE(read.size(), plot->view()->size());
        QFile svgFile(svg);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QByteArray svgText = svgFile.readAll();
        QVERIFY(svgText.contains("<svg"));
        QVERIFY(svgText.contains(">t<") || svgText.contains(">t </") || svgText.contains("t</text>"));
        QCOMPARE(f.prompts.messages().last().text,
                 QStringLiteral("The name \"%1\" must end in .png or .svg.").arg(dir.filePath(QStringLiteral("plot.jpg"))));
    }

    // The second Y axis is chosen from the legend's context menu.
    void secondAxis()
    {
        Fixture f;
        frmPlot *plot = f.openPlot();
        f.receive("1 1000\n");
        f.receive("2 3000\n");
        QVERIFY(!f.frame().hasRight);
        QTimer::singleShot(0, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *right = menu->findChild<QAction *>(QStringLiteral("actPlotRightAxis"));
            QVERIFY(right);
            menu->setActiveAction(right);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit plot->view()->legendMenuRequested(1, plot->mapToGlobal(QPoint(10, 10)));
        const PlotScene &scene = f.frame();
        QVERIFY(scene.hasRight);
        QVERIFY(scene.series[1].right);
        QVERIFY(scene.left1 < 10 && scene.right0 > 500 && scene.right1 > 3000);
        // A click on its legend entry hides a series.
        emit plot->view()->legendClicked(0);
        QVERIFY(!f.frame().series[0].visible);
    }

    // After 100 failures in a row the Lua reader stops with one message,
    // shown from the event loop.
    void luaStops()
    {
        Fixture f;
        QTemporaryDir dir;
        const QString lua = dir.filePath(QStringLiteral("fails.lua"));
        QFile file(lua);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("function plot(line)\n  error('cannot read ' .. line)\nend\n");
        file.close();
        f.openPlot();
        f.prompts.files << lua;
        f.choose("cboPlotReader", 3);
        QCOMPARE(f.store.store().text(QStringLiteral("Plot/LuaFile")), lua);
        QByteArray lines;
        for (int i = 0; i < 150; ++i)
            lines += QByteArray::number(i) + "\n";
        f.port.receive(lines);
        QCoreApplication::processEvents();
        f.frame();
        f.frame();
        QCoreApplication::processEvents();
        QCOMPARE(f.prompts.messages().size(), 1);
        QCOMPARE(f.prompts.messages()[0].text,
                 QStringLiteral("The plot's Lua function failed on 100 lines in a row and was stopped. The last error: "
                                "fails.lua:2: cannot read 99"));
        QVERIFY(f.control<QLabel>("lblPlotStatus")->text().contains(QStringLiteral("150 skipped")));
        QVERIFY(f.control<QLabel>("lblPlotStatus")->text().contains(QStringLiteral("the Lua reader stopped")));
    }

    // A pattern that is not valid is refused with a message, and the reader
    // stays as it was.
    void badPattern()
    {
        Fixture f;
        f.openPlot();
        f.choose("cboPlotReader", 2);
        f.control<QLineEdit>("txtPlotPattern")->setText(QStringLiteral("(unclosed"));
        emit f.control<QLineEdit>("txtPlotPattern")->editingFinished();
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY(f.prompts.messages()[0].text.startsWith(QStringLiteral("The regular expression is not valid")));
        f.receive("7\n");
        QCOMPARE(f.app.plot()->feed()->history().rows(), qint64(1));
        f.control<QLineEdit>("txtPlotPattern")->setText(QStringLiteral("v=(?<v>\\S+)"));
        emit f.control<QLineEdit>("txtPlotPattern")->editingFinished();
        f.receive("v=8\n");
        QCOMPARE(f.app.plot()->feed()->seriesNames().last(), QStringLiteral("v"));
        QCOMPARE(f.store.store().text(QStringLiteral("Plot/Pattern")), QStringLiteral("v=(?<v>\\S+)"));
    }

    // Closing the window ends the plot: the road in loses its tap.
    void closeEnds()
    {
        Fixture f;
        frmPlot *plot = f.openPlot();
        PlotFeed *feed = f.app.plot()->feed();
        QVERIFY(f.app.receiver().hasTap(*feed));
        plot->close();
        QCoreApplication::processEvents();
        QVERIFY(!f.app.plot()->window());
        QVERIFY(!f.app.plot()->feed());
        f.receive("1 2 3\n");
        QVERIFY(f.w->txtTerm()->pane().text().contains("1 2 3"));
    }
};

QTEST_MAIN(TestPlotWindow)
#include "tst_plotwindow.moc"
