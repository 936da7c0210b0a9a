#pragma once

#include "transfer/sessiontablemodel.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

class Prompts;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QScatterSeries;
class QTableView;
class QValueAxis;
class SessionHistory;

// The Session window: the recent entries of the session record in a table
// that follows new entries live, a filter by kind and by slot, Copy and
// Export CSV..., and a plot of the reply times of each slot over the session.
// It reads the history in batches on a timer while it is shown, so the
// receive path never waits for it.
class frmSession : public QWidget
{
    Q_OBJECT
public:
    frmSession(const SessionHistory &history, Prompts &prompts, QWidget *parent = nullptr);

    // Bytes as text or as HEX tokens, following the main window's display mode.
    void setHexDisplay(bool hex) { m_model.setHexDisplay(hex); }
    // The line under the filters: where the record goes, or that none is made.
    void setRecordingText(const QString &text);

    SessionTableModel &model() { return m_model; }

    // Takes in what the history gained since the last look; run by the timer.
    void refresh();
    // Copies the selected rows, or every row when none is selected.
    void copyRows();
    void exportCsv();

    // How often the window looks for new entries while shown.
    static constexpr int refreshMs = 100;
    // The plot keeps the newest this many reply times; the oldest go, a
    // quarter of this at a time.
    static constexpr qsizetype maxPlotted = 20000;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyFilter();
    void plot(const QList<SessionTableModel::ReplyPoint> &points);
    void clearPlot();
    void dropOldestPoints();
    QScatterSeries *series(int slot, bool press);

    SessionTableModel m_model;
    Prompts &m_prompts;
    QTimer m_refresh;
    quint64 m_plottedSession = 0;
    const SessionHistory &m_history;

    QComboBox *m_kind;
    QComboBox *m_slot;
    QComboBox *m_plotWhat;
    QLabel *m_recording;
    QTableView *m_table;
    QChart *m_chart;
    QChartView *m_chartView;
    QValueAxis *m_axisX;
    QValueAxis *m_axisY;
    QHash<int, QScatterSeries *> m_series;   // by slot, PRESS positive, RELEASE negative, Enter 0
    QList<SessionTableModel::ReplyPoint> m_points;
};
