#pragma once

#include "display/framelimiter.h"
#include "plot/plotsettings.h"
#include "plot/plotviewport.h"

#include <QColor>
#include <QWidget>

class Clock;
class PlotFeed;
class PlotView;
class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class SettingsStore;

// The plot window: the reader and the X and Y choices over the plot, the
// status line under it. It draws what the feed holds at most 30 times a
// second; Pause stops the drawing at the rows there are, and the rows that
// come meanwhile are kept and shown at Run.
class frmPlot : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 frameNs = 1'000'000'000 / 30;
    // Points of an X-Y plot drawn at most.
    static constexpr qint64 xyBound = 20000;

    frmPlot(PlotFeed &feed, const Clock &clock, Prompts &prompts, SettingsStore &store, const QString &section,
            QWidget *parent = nullptr);
    ~frmPlot() override;

    PlotView *view() const { return m_view; }
    const PlotSettings &settings() const { return m_settings; }
    bool paused() const { return m_paused; }
    // The rows drawn: below this one (all while it runs).
    qint64 drawnRowLimit() const;

    // Draws now (tests, and a frame asked for by the limiter).
    void showFrame();
    // The rows the last frame drew: below this one.
    qint64 shownRows() const { return m_shownRows; }

    // Ctrl+S and Ctrl+Shift+S, for tests too.
    void exportCsv();
    void saveImage();

    // What the status line says.
    QString statusText() const;

    // Series number s's colour.
    static QColor colourOf(int s);

private:
    struct SeriesState
    {
        bool visible = true;
        bool right = false;
    };

    void buildControls();
    void showSettings();
    void readerChosen();
    void chooseLuaFile();
    void xChosen();
    void setPaused(bool paused);
    void clearPlot();
    void changed();
    void legendMenu(int series, const QPoint &globalPos);
    void zoom(double factor, double xFraction);
    void pan(double xFraction);
    void follow();
    bool applyReader(const PlotSettings &wanted);
    void storeSettings();
    void warn(const QString &text);
    std::pair<double, double> dataExtent(qint64 limit) const;
    std::pair<double, double> yRange(bool right, double lo, double hi) const;
    QString xText(double x) const;

    PlotFeed &m_feed;
    const Clock &m_clock;
    Prompts &m_prompts;
    SettingsStore &m_store;
    QString m_section;
    PlotSettings m_settings;
    PlotViewport m_viewport;
    QList<SeriesState> m_series;
    bool m_paused = false;
    qint64 m_pausedRow = 0;
    int m_hover = -1;
    qint64 m_startWallMs = 0;
    qint64 m_anchorClockNs = 0;
    int m_utcOffsetS = 0;
    // The extent of X last drawn, for zoom and pan.
    double m_firstX = 0;
    double m_lastX = 1;
    int m_areaWidth = 1;
    qint64 m_shownRows = 0;
    QString m_lastStatus;

    QTimer *m_timer;
    FrameLimiter m_limiter;

    QComboBox *m_cboReader;
    QCheckBox *m_chkDecimalComma;
    QLineEdit *m_txtPattern;
    QPushButton *m_cmdLuaFile;
    QComboBox *m_cboX;
    QComboBox *m_cboXSeries;
    QCheckBox *m_chkLeftAuto;
    QLineEdit *m_txtLeftMin;
    QLineEdit *m_txtLeftMax;
    QCheckBox *m_chkRightAuto;
    QLineEdit *m_txtRightMin;
    QLineEdit *m_txtRightMax;
    QPushButton *m_cmdPause;
    QPushButton *m_cmdClear;
    PlotView *m_view;
    QLabel *m_status;
};
